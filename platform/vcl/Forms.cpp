#include "platform/vcl/Forms.h"

namespace vcl {

TForm::TForm(TComponent* AOwner, std::unique_ptr<QWidget> Window)
    : TComponent(AOwner), FWindow(Window ? std::move(Window) : std::make_unique<QWidget>()) {}

TForm::~TForm() { DestroyComponents(); }

}  // namespace vcl
