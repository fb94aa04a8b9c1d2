#include "app/Unit2.h"

#include "platform/vcl/Application.h"
#include "app/ProgramIcon.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(vcl::TComponent* AOwner)
    : vcl::TForm(AOwner),
      Panel1(Handle(), {8, 8, 185, 89}),
      ProgramIcon(Panel1.Widget(), {8, 8, 33, 33}, ::ProgramIcon()),
      ProductName(Panel1.Widget(), {56, 8}, "Vantrel Launcher"),
      Version(Panel1.Widget(), {56, 24}, "Version 0.1a"),
      Copyright(Panel1.Widget(), {56, 40}, "Copyright \xA9 Vantrelix"),
      Comments(Panel1.Widget(), {8, 56}, "Get it at vantrelix.example.org", 124),
      OKButton(Handle(), {63, 100, 75, 25}, "OK") {
  SetToolWindow(201, 126);
  SetCaption("About");
  SetIcon(::ProgramIcon());
  // The labels size themselves to their text in the form's font.
  for (vcl::TLabel* label : {&ProductName, &Version, &Copyright, &Comments})
    label->SetCaption(label->Caption());
  OKButton.SetDefault(true);
  OKButton.SetFocus();
  OKButton.OnClick = MakeEvent(this, &TAboutBox::OKButtonClick);
  CenterOnScreen();
}

TAboutBox::~TAboutBox() {
  if (AboutBox == this) AboutBox = nullptr;
}

void TAboutBox::OKButtonClick(vcl::TComponent*) { Close(); }
