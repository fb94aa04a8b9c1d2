#include "platform/vcl/Forms.h"

#include "platform/text/Win1250.h"

namespace vcl {

TForm::TForm(TComponent* AOwner, std::unique_ptr<QWidget> Window)
    : TComponent(AOwner), FWindow(Window ? std::move(Window) : std::make_unique<QWidget>()) {}

TForm::~TForm() { DestroyComponents(); }

std::string TForm::Caption() const { return platform::ToWin1250(FWindow->windowTitle()); }

void TForm::SetCaption(const std::string& Value) {
  FWindow->setWindowTitle(platform::FromWin1250(Value));
}

bool TForm::Visible() const { return FWindow->isVisible() && !FWindow->isMinimized(); }

void TForm::Show() {
  FWindow->setWindowState(FWindow->windowState() & ~Qt::WindowMinimized);
  FWindow->show();
  FWindow->raise();
  FWindow->activateWindow();
}

void TForm::Hide() { FWindow->hide(); }

void TForm::Close() { FWindow->close(); }

}  // namespace vcl
