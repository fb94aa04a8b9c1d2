#pragma once
// Unit1: the control panel Form1 and the routines that start and stop the
// tunnel, hide and show the panel, apply a server entry, defer work to the
// one-shot timer, keep the settings and the saved server list in
// "Vantrel.ini" and exit. The routines take no arguments and reach the
// controls through Form1.
#include <cstdint>
#include <string>

#include "app/TunnelFields.h"
#include "execfile/Execfile.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "app/TunnelReport.h"
#include "wtaskbar/WTaskBar.h"

namespace platform::tray {
class TNotifyArea;
}
namespace platform::process {
class IProcess;
}

// Tray menu items by position; the routines address them this way, so the
// menu's order is fixed.
enum TTrayItem : int {
  itemStartService = 0,
  itemStopService = 1,
  itemShowPanel = 3,
  itemHidePanel = 4,
  itemExit = 6,
  // Shown once a server's certificate was not trusted.
  itemTrustCertificate = 7,
};

class TForm1 : public vcl::TForm {
 public:
  // Area and Process are the tray and process layers (the desktop's and the
  // system's own when null); given ones are not owned.
  explicit TForm1(vcl::TComponent* AOwner, platform::tray::TNotifyArea* Area = nullptr,
                  platform::process::IProcess* Process = nullptr);
  ~TForm1() override;

  // Controls, in the order the form creates them.
  vcl::TGroupBox GroupBox1;
  vcl::TStaticText StaticText2;
  vcl::TEdit Edit2;  // local bind address
  vcl::TStaticText StaticText3;
  vcl::TEdit Edit4;  // local port
  vcl::TGroupBox GroupBox2;
  vcl::TComboBox ComboBox1;  // remote host, or a whole server entry being chosen
  vcl::TStaticText StaticText4;
  vcl::TEdit Edit3;  // remote SSL port
  vcl::TSpeedButton SpeedButton6;
  vcl::TSpeedButton SpeedButton7;
  vcl::TEdit Edit1;  // server description
  vcl::TPanel Panel1;
  vcl::TSpeedButton SpeedButton5;
  vcl::TSpeedButton SpeedButton3;
  vcl::TSpeedButton SpeedButton1;
  vcl::TSpeedButton SpeedButton2;
  vcl::TSpeedButton SpeedButton4;
  vcl::TCheckBox CheckBox2;
  vcl::TCheckBox CheckBox1;
  // Below the controls, shown only while the desktop has no notification area.
  vcl::TLabel NoTrayNote;

  // Non-visual components, owned by the form.
  TWinTaskbar* WinTaskbar1;
  Execfile::TExecFile* ExecFile1;
  vcl::TPopupMenu* PopupMenu1;
  vcl::TTimer* Timer1;
  // The tunnel's output, its log and the notifications that tell why it fails.
  TTunnelReport* TunnelReport1;

  // Event handlers; the sender is ignored.
  void FormCreate(vcl::TComponent* Sender);
  void FormActivate(vcl::TComponent* Sender);
  void SpeedButton1Click(vcl::TComponent* Sender);
  void SpeedButton2Click(vcl::TComponent* Sender);
  void SpeedButton3Click(vcl::TComponent* Sender);
  void SpeedButton5Click(vcl::TComponent* Sender);
  void SpeedButton7Click(vcl::TComponent* Sender);
  void Connect1Click(vcl::TComponent* Sender);
  void StopService1Click(vcl::TComponent* Sender);
  void ShowPanel1Click(vcl::TComponent* Sender);
  void HidePanel1Click(vcl::TComponent* Sender);
  void Exit1Click(vcl::TComponent* Sender);
  void TrustCertificate1Click(vcl::TComponent* Sender);
  void WinTaskbar1DblClick(vcl::TComponent* Sender);
  void ComboBox1Click(vcl::TComponent* Sender);
  void ComboBox1DblClick(vcl::TComponent* Sender);
  void ComboBox1Enter(vcl::TComponent* Sender);
  void ComboBox1Exit(vcl::TComponent* Sender);
  void Timer1Timer(vcl::TComponent* Sender);
  // The tunnel ended by itself: the displays return to Stopped.
  void ExecFile1Ended(vcl::TComponent* Sender);
  // The desktop gained or lost its notification area.
  void WinTaskbar1NotifyAreaChange(vcl::TComponent* Sender);

  // A hide asked for while there was no notification area, done when one comes.
  bool HideHeldBack = false;
  // A window manager iconified the panel: it counts as hidden.
  void FormMinimize(vcl::TComponent* Sender);

 private:
  // Shows the note, and grows the panel to hold it, while there is no notification area.
  void UpdateNotifyAreaNote();
  void CreatePopupMenu();
  void SetTabOrder();
};

// Unit state, one instance each for the whole run.
extern bool ServiceRunning;
extern bool FirstActivation;
extern std::int32_t TimerAction;  // 2 = autostart, 1 = set the server text to SelectedHost again
extern std::string SelectedHost;
extern std::uint8_t IniStatus;
extern const std::string ProgramVersion;
extern TForm1* Form1;

// The six window captions, k from 0 to 5.
std::string WindowCaption(int K);
// A number from 0 to 5, drawn uniformly from a generator seeded from the clock.
int RandomCaptionIndex();
// The panel's four fields the tunnel's command line is built from.
TTunnelFields PanelTunnelFields();
// The tunnel command line from the panel's four fields (before the 255 cut).
std::string TunnelCommandLine();
// The local and remote addresses the panel's fields name, for the notifications.
TTunnelPlace TunnelPlace();

void StartService();
void StopService();
// Without a notification area the panel is the only way back to the program:
// HidePanel then leaves it shown (the note says why) and hides it when the
// area comes.
void HidePanel();
void ShowPanel();
// Sets the tray menu's items from the tunnel's state and the panel's visibility.
void ShowTrayMenuState();
void ApplyServerEntry();
void ScheduleTimerAction(std::int32_t Action);
void SaveSettingsAndExit();
// Shows the dialog that may trust the certificate of the server Place names
// (and no other). Once trusted, a tunnel running to that server starts again,
// so the tunnel program reads the new trust.
void TrustCertificate(const TTunnelPlace& Place);
// Exit where no one can answer an error box: on a signal, at the end of the
// desktop session and when the display is lost. A failed save is written to
// stderr instead, and the tunnel is ended in any case. Answers the exit
// status: 0 when the six keys were written, 1 when not. Does not end the
// application itself.
int SaveSettingsAndEnd();

// The host of a server entry: the text before its first ":" when that is not
// the first character; otherwise the whole text when it holds no ":", and
// ":" when it begins with one.
std::string EntryHost(const std::string& Entry);
// The port of a server entry (as ApplyServerEntry puts it into Edit3); empty
// when the entry gives none: no host part, or nothing after the ":".
std::string EntryPort(const std::string& Entry);
// Writes every item of the server list as Server1 to ServerN, then Servers = N.
void SaveServerList();
// Appends the saved entries to the combo box's list (the last step of FormCreate).
void LoadServerList();
