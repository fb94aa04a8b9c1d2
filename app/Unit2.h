#pragma once
// Unit2: the About box. Created hidden at start-up and kept for the whole
// run; OK only hides it.
#include <string>

#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Forms.h"

class TAboutBox : public vcl::TForm {
 public:
  explicit TAboutBox(vcl::TComponent* AOwner);
  ~TAboutBox() override;

  vcl::TPanel Panel1;
  vcl::TImage ProgramIcon;
  vcl::TLabel ProductName;
  vcl::TLabel Version;
  vcl::TLabel Copyright;
  vcl::TLabel Comments;
  vcl::TButton OKButton;

  void OKButtonClick(vcl::TComponent* Sender);
};

extern TAboutBox* AboutBox;
