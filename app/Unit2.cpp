#include "app/Unit2.h"

#include "platform/vcl/Application.h"
#include "app/ProgramIcon.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(vcl::TComponent* AOwner)
    : vcl::TForm(AOwner, std::make_unique<vcl::TFormWindow>()),
      Panel1(Handle(), {8, 8, 185, 89}),
      ProgramIcon(Panel1.Widget(), {8, 8, 33, 33}, ProgramPixmap()),
      ProductName(Panel1.Widget(), {56, 8}, "Vantrel Launcher"),
      Version(Panel1.Widget(), {56, 24}, "Version 0.1a"),
      Copyright(Panel1.Widget(), {56, 40}, "Copyright \xA9 Vantrelix"),
      Comments(Panel1.Widget(), {8, 56}, "Get it at vantrelix.example.org", 124),
      OKButton(Handle(), {63, 100, 75, 25}, "OK") {
  QWidget* window = Handle();
  vcl::MakeToolWindow(window, 201, 126);
  window->setFont(vcl::FormFont());
  window->setWindowTitle(QStringLiteral("About"));
  window->setWindowIcon(::ProgramIcon());
  // The labels size themselves to their text in the form's font.
  for (vcl::TLabel* label : {&ProductName, &Version, &Copyright, &Comments})
    label->SetCaption(label->Caption());
  OKButton.SetDefault(true);
  OKButton.Widget()->setFocus();
  OKButton.OnClick = MakeEvent(this, &TAboutBox::OKButtonClick);
  vcl::CenterOnScreen(window);
}

TAboutBox::~TAboutBox() {
  if (AboutBox == this) AboutBox = nullptr;
}

void TAboutBox::OKButtonClick(vcl::TComponent*) { Close(); }
