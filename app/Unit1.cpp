#include "app/Unit1.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>

#include "platform/vcl/Application.h"
#include "app/ProgramIcon.h"
#include "app/ServerEntry.h"
#include "app/SettingsNotice.h"
#include "app/TrustPrompt.h"
#include "app/TrustStore.h"
#include "platform/vcl/SysUtils.h"
#include "app/Unit2.h"
#include "ini/ini.h"

bool ServiceRunning = false;
bool FirstActivation = true;
std::int32_t TimerAction = 0;
std::string SelectedHost;
std::uint8_t IniStatus = 0;
const std::string ProgramVersion = "0.2a";
TForm1* Form1 = nullptr;

namespace {

// Texts are Windows-1250 bytes; a byte escape is closed off with "" where a
// hex digit follows it.
const char* const kDesignCaption = "Eszem a l\xE1ma szivecsk\xE9" "det ;)";

const char* const kHintEdit2 = "Ezt add meg a mircben a szervernek!";
const char* const kHintEdit4 = "Ezt \xE1llitsd be a mircben a szervern\xE9l PORT-nak!";
const char* const kHintComboBox1 =
    "Itt tudsz magadnak m\xE1sik szervert v\xE1lasztani a lementettek k\xF6z\xFCl";
const char* const kHintEdit3 = "Ez a szerver portja. NE NYULJ HOZZ\xC1!!!";
const char* const kHintSpeedButton7 =
    "Ezzel tudod elmenteni az adott szervert \xE9s a be\xE1ll\xED" "t\xE1sait";
const char* const kHintSpeedButton1 =
    "Miel\xF5tt megnyomn\xE1" "d a mircben a CONNECT-et, itt nyomd meg ezt a gombot egyszer, "
    "majd az ablak elt\xFBnik \xE9s mircelhetsz.";

const char* const kNotRunning = "Vantrel NOT running";
const char* const kRunningAt = "SSL RUNNING @";
const char* const kStopped = "SSL STOPPED";
const char* const kNoTrayNote = "No notification area (tray): the panel stays open.";
// Said after a certificate that is not trusted, so the user knows the way on.
const char* const kTrustHint =
    " Click here, or choose \"Trust Certificate\x85\" in the tray menu, to look at its certificate "
    "and trust it.";
// The panel's client height without and with the note below the controls.
constexpr int kPanelHeight = 108;
constexpr int kNoteHeight = 16;

const char* const kSettingsFile = "Vantrel.ini";
const char* const kYes = "YES";
const char* const kNo = "NO";

// Letters a to z upper-cased; no other byte changes.
std::string UpCase(std::string Text) {
  for (char& c : Text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return Text;
}

// Reads a key; true when the read succeeded and Value holds it.
bool ReadSetting(const std::string& Key, std::string& Value) {
  IniRead(Key, Value, IniStatus);
  return IniStatus == 0;
}

std::string ServerKey(std::int64_t Position) { return "Server" + std::to_string(Position); }

}  // namespace

std::string WindowCaption(int K) {
  switch (K) {
    case 0: return "Royal b\xFAtor, Royal Kaszni, Royal \xE1gyban legjobb (aludni)";
    case 1: return "Eszem a l\xE1ma szivecsk\xE9" "det :)";
    case 2: return "Mi\xE9rt nem lehet a L\xE1nch\xED" "don biciklizni? - Mert nincs rajta ped\xE1l...";
    case 3: return "Mi\xE9rt van v\xEDz a Balatonban? - Hogy a haj\xF3k ne porozzanak...";
    case 4: return "Mi az abszol\xFAt cs\xFAsz\xF3s? - Szappanos hal egy v\xF6" "d\xF6r takonyban...";
    case 5: return "Vantrel GUI " + ProgramVersion + " - Haszn\xE1ld eg\xE9szs\xE9ggel! - Vop";
    default: throw std::out_of_range("caption number");
  }
}

int RandomCaptionIndex() {
  static std::mt19937 generator(
      static_cast<std::mt19937::result_type>(std::chrono::system_clock::now().time_since_epoch().count()));
  return std::uniform_int_distribution<int>(0, 5)(generator);
}

// ---- the form

TForm1::TForm1(vcl::TComponent* AOwner, platform::tray::TNotifyArea* Area,
               platform::process::IProcess* Process)
    : vcl::TForm(AOwner),
      GroupBox1(Handle(), {190, 0, 153, 59}, "Local Info"),
      StaticText2(GroupBox1.Widget(), {7, 16, 74, 17}, "Local Server"),
      Edit2(GroupBox1.Widget(), {83, 15, 63, 18}, "127.0.0.1"),
      StaticText3(GroupBox1.Widget(), {7, 35, 74, 17}, "Local Port"),
      Edit4(GroupBox1.Widget(), {83, 34, 63, 18}, "6667"),
      GroupBox2(Handle(), {4, 0, 181, 87}, "Server"),
      ComboBox1(GroupBox2.Widget(), {7, 12, 167, 21}, kServerPlaceholder, 13),
      StaticText4(GroupBox2.Widget(), {7, 38, 36, 17}, "Port", vcl::TAlignment::taCenter),
      Edit3(GroupBox2.Widget(), {47, 37, 42, 18}, "6657"),
      SpeedButton6(GroupBox2.Widget(), {94, 38, 38, 17}, "DEL"),
      SpeedButton7(GroupBox2.Widget(), {136, 38, 38, 17}, "Save"),
      Edit1(GroupBox2.Widget(), {7, 60, 166, 19}, "Server Description"),
      Panel1(Handle(), {190, 64, 153, 41}),
      SpeedButton5(Panel1.Widget(), {3, 3, 28, 17}, "Hide"),
      SpeedButton3(Panel1.Widget(), {34, 3, 34, 17}, "About"),
      SpeedButton1(Panel1.Widget(), {70, 3, 80, 35}, "Start Service"),
      SpeedButton2(Panel1.Widget(), {3, 21, 28, 17}, "Exit"),
      SpeedButton4(Panel1.Widget(), {34, 21, 34, 17}, "HELP"),
      CheckBox2(Handle(), {90, 90, 92, 17}, "System service"),
      CheckBox1(Handle(), {4, 90, 63, 17}, "Autostart"),
      NoTrayNote(Handle(), {6, kPanelHeight}, kNoTrayNote),
      WinTaskbar1(new TWinTaskbar(this, Area)),  // owned by the form
      ExecFile1(new Execfile::TExecFile(this, Process)),
      PopupMenu1(new vcl::TPopupMenu(this)),
      Timer1(new vcl::TTimer(this)),
      TunnelReport1(new TTunnelReport(this)) {
  SetToolWindow(346, kPanelHeight);
  SetIcon(ProgramIcon());
  SetCaption(kDesignCaption);

  Edit2.SetReadOnly(true);
  SpeedButton6.SetEnabled(false);
  SpeedButton4.SetEnabled(false);  // nothing enables it
  CheckBox2.SetEnabled(false);
  for (vcl::TSpeedButton* flat : {&SpeedButton6, &SpeedButton7}) {
    flat->SetFlat(true);
    flat->SetFont(vcl::TFontKind::Small);
  }
  SpeedButton1.SetFont(vcl::TFontKind::Bold);
  SpeedButton1.SetMargin(0);
  SpeedButton5.SetMargin(0);

  Edit2.SetHint(kHintEdit2);
  Edit4.SetHint(kHintEdit4);
  ComboBox1.SetHint(kHintComboBox1);
  Edit3.SetHint(kHintEdit3);
  SpeedButton7.SetHint(kHintSpeedButton7);
  SpeedButton1.SetHint(kHintSpeedButton1);
  SetTabOrder();

  // The launcher starts the tunnel with its console hidden and does not wait.
  ExecFile1->SetCommandLine("stunnel.exe");
  ExecFile1->SetWindowStyle(Execfile::wsHide);
  ExecFile1->SetWait(false);
  ExecFile1->SetAssociate(false);
  ExecFile1->SetOnEnded(MakeEvent(this, &TForm1::ExecFile1Ended));

  CreatePopupMenu();

  TunnelReport1->OnNotify = [this](const std::string& Title, const std::string& Text) {
    WinTaskbar1->ShowBalloon(Title, Text);
  };
  // A certificate that is not trusted can be looked at and trusted: from
  // the notification, the tray menu, and the panel's own context menu.
  TunnelReport1->OnTrustNotify = [this](const std::string& Title, const std::string& Text,
                                        const TTunnelPlace& Place) {
    WinTaskbar1->ShowBalloon(Title, Text + kTrustHint, "Trust\x85",
                             [Place] { DispatchEvent([Place] { TrustCertificate(Place); }); });
  };
  TunnelReport1->OnTrustOffer = [this] { PopupMenu1->SetVisible(itemTrustCertificate, true); };
  SetContextMenuItem(PopupMenu1, itemTrustCertificate);

  Timer1->SetInterval(1);
  Timer1->OnTimer = MakeEvent(this, &TForm1::Timer1Timer);

  // The tray icon's settings arrive in this order: the tip is in place by the
  // time ShowIcon adds the icon.
  WinTaskbar1->SetHint(kNotRunning);
  WinTaskbar1->Icon() = ProgramIcon();
  WinTaskbar1->SetOnDblClick(MakeEvent(this, &TForm1::WinTaskbar1DblClick));
  WinTaskbar1->SetPopUpMenu(PopupMenu1);
  WinTaskbar1->SetShowIcon(true);
  WinTaskbar1->SetOnNotifyAreaChange(MakeEvent(this, &TForm1::WinTaskbar1NotifyAreaChange));

  SpeedButton1.OnClick = MakeEvent(this, &TForm1::SpeedButton1Click);
  SpeedButton2.OnClick = MakeEvent(this, &TForm1::SpeedButton2Click);
  SpeedButton3.OnClick = MakeEvent(this, &TForm1::SpeedButton3Click);
  SpeedButton5.OnClick = MakeEvent(this, &TForm1::SpeedButton5Click);
  SpeedButton7.OnClick = MakeEvent(this, &TForm1::SpeedButton7Click);
  ComboBox1.OnClick = MakeEvent(this, &TForm1::ComboBox1Click);
  ComboBox1.OnDblClick = MakeEvent(this, &TForm1::ComboBox1DblClick);
  ComboBox1.OnEnter = MakeEvent(this, &TForm1::ComboBox1Enter);
  ComboBox1.OnExit = MakeEvent(this, &TForm1::ComboBox1Exit);

  OnActivate = [this] { MakeEvent(this, &TForm1::FormActivate)(this); };
  // The panel has no close button; a close request from the window manager
  // hides it like the Hide button, so the tray menu stays in step.
  OnCloseRequest = [this] { MakeEvent(this, &TForm1::SpeedButton5Click)(this); };
  UpdateNotifyAreaNote();
  OnMinimize = [this] { MakeEvent(this, &TForm1::FormMinimize)(this); };
  CenterOnScreen();
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::CreatePopupMenu() {
  struct TItem {
    const char* Caption;
    const char* Hint;
    bool Visible;
    void (TForm1::*OnClick)(vcl::TComponent*);
  };
  const TItem items[] = {
      {"Start Service", "Start SSL Service", true, &TForm1::Connect1Click},
      {"Stop Service", "Stop The Service and Drop Connections", false, &TForm1::StopService1Click},
      {"-", "", true, nullptr},
      {"Show Panel", "Show Controll Panel", false, &TForm1::ShowPanel1Click},
      {"Hide Panel", "Hide the control panel", true, &TForm1::HidePanel1Click},
      {"-", "", true, nullptr},
      {"Exit", "Exit and drop connections", true, &TForm1::Exit1Click},
      {"Trust Certificate\x85", "Look at the server's certificate and trust it", false,
       &TForm1::TrustCertificate1Click},
  };
  for (const TItem& item : items) {
    PopupMenu1->Add(item.Caption, item.OnClick ? MakeEvent(this, item.OnClick) : vcl::TNotifyEvent(),
                    item.Hint, item.Visible);
  }
}

void TForm1::SetTabOrder() {
  // Form: GroupBox1, GroupBox2, Panel1 (no focusable controls), CheckBox2, CheckBox1.
  // GroupBox1: Edit4 (2), Edit2 (3); GroupBox2: Edit3 (1), ComboBox1 (2), Edit1 (3).
  vcl::SetTabOrder({&Edit4, &Edit2, &Edit3, &ComboBox1, &Edit1, &CheckBox2, &CheckBox1});
}

// ---- creation and activation

namespace {

// The six main keys into their controls. A key whose read fails leaves its
// control as it is; a failure raised by the engine ends the loading here.
void LoadSettings() {
  // When the open failed, every read fails and the controls keep their
  // defaults; the notice says so, as nothing changed will be saved either.
  IniOpen(kSettingsFile, IniStatus);
  NoticeSettingsFile(Form1->Handle(), IniStatus);
  std::string value;
  if (ReadSetting("Autostart", value)) Form1->CheckBox1.SetChecked(UpCase(value) == kYes);
  if (ReadSetting("Systemstart", value)) Form1->CheckBox2.SetChecked(UpCase(value) == kYes);
  if (ReadSetting("Server", value)) Form1->ComboBox1.SetText(value);
  if (ReadSetting("Port", value)) Form1->Edit3.SetText(value);
  if (ReadSetting("ServiceBind", value)) Form1->Edit2.SetText(value);
  if (ReadSetting("ServerName", value)) Form1->Edit1.SetText(value);
}

// How many LFs the settings file holds, read apart from the engine. A key is
// only found right after an LF (the file is read as a cycle, so the first
// line follows the last one's), so no file holds more numbered server keys
// than this.
std::int64_t SettingsFileLineFeeds() {
  std::ifstream file(kSettingsFile, std::ios::binary);
  std::int64_t count = 0;
  char buffer[64 * 1024];
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    count += std::count(buffer, buffer + file.gcount(), '\n');
    if (!file) break;
  }
  return count;
}

}  // namespace

// The saved entries into the combo box's list; its text stays as loaded. A
// count that is no whole number raises EConvertError before any entry is read.
void LoadServerList() {
  std::string value;
  const std::int32_t count = ReadSetting("Servers", value) ? StrToInt(value) : 0;
  if (count <= 0) return;
  // Each missing key costs a scan of the whole file, so a hand-edited count
  // far beyond what the file holds would hold the start-up up for hours. The
  // positions past the file's line count cannot be there.
  const std::int64_t last = std::min<std::int64_t>(count, SettingsFileLineFeeds());
  for (std::int64_t position = 1; position <= last; ++position)
    if (ReadSetting(ServerKey(position), value)) Form1->ComboBox1.AddItem(value);
}

void TForm1::FormCreate(vcl::TComponent*) {
  SetCaption(WindowCaption(RandomCaptionIndex()));
  LoadSettings();
  LoadServerList();
}

void TForm1::FormActivate(vcl::TComponent*) {
  if (!FirstActivation) return;
  FirstActivation = false;
  if (CheckBox1.Checked()) ScheduleTimerAction(2);
}

// ---- service

TTunnelFields PanelTunnelFields() {
  return {Form1->Edit2.Text(), Form1->Edit4.Text(), Form1->ComboBox1.Text(), Form1->Edit3.Text()};
}

std::string TunnelCommandLine() { return TunnelCommandLine(PanelTunnelFields()); }
TTunnelPlace TunnelPlace() {
  const std::string host = Form1->ComboBox1.Text();
  const std::string port = Form1->Edit3.Text();
  // The tunnel program runs in the settings folder, the current one, and
  // reads the server's trusted certificate there when it starts.
  return {Form1->Edit2.Text() + ":" + Form1->Edit4.Text(), host, host + ":" + port, port,
          TTrustStore(".").Pinned(host, port)};
}

namespace {

// The displays of the Stopped state, in the order StopService sets them.
void ShowStoppedItems() {
  ServiceRunning = false;
  ShowTrayMenuState();
  Form1->WinTaskbar1->SetHint(kStopped);
  Form1->SpeedButton1.SetCaption("Start service");
}

}  // namespace

void StartService() {
  // While an error box tells of a failure, a Start (a peer repeating the
  // tray menu's item) does nothing: it would only fail again behind the box.
  if (Application && Application->ErrorBoxBusy()) return;
  // A field that would add arguments or lose the port refuses the start
  // before anything changes.
  CheckTunnelFields(PanelTunnelFields());
  // One tunnel at a time: one still running is stopped as Stop does, so
  // none is left behind untracked.
  if (ServiceRunning) StopService();
  Form1->WinTaskbar1->SetHint(kRunningAt + Form1->ComboBox1.Text());
  Form1->ExecFile1->SetCommandLine(TunnelCommandLine());
  // The tunnel's output goes to the report, which tells the user why it fails.
  TTunnelReport& report = *Form1->TunnelReport1;
  Form1->ExecFile1->SetOutput(report.Starting(TunnelPlace(), Form1->ExecFile1->CommandLine()));
  const bool started = Form1->ExecFile1->Execute();
  Form1->ExecFile1->SetOutput(-1);  // the report closes its copy of the pipe's end next
  if (!started) {
    report.CannotStart(TunnelProgram + ": " + Form1->ExecFile1->ErrorText());
    // A tunnel that did not start is not shown as running: the displays go
    // back to Stopped and the failure ends the handler with its reason.
    StopService();
    throw std::runtime_error("Cannot start " + TunnelProgram + ": " + Form1->ExecFile1->ErrorText());
  }
  report.Started();
  Form1->SpeedButton1.SetCaption("Stop service");
  ServiceRunning = true;
  ShowTrayMenuState();
}

void StopService() {
  ShowStoppedItems();
  if (Form1->ExecFile1->Terminate()) Form1->TunnelReport1->Stopped();
}

void TForm1::ExecFile1Ended(vcl::TComponent*) {
  ShowStoppedItems();
  TunnelReport1->Ended(ExecFile1->ExitCode());
}

void TForm1::Connect1Click(vcl::TComponent*) { StartService(); }

void TForm1::StopService1Click(vcl::TComponent*) { StopService(); }

// ---- panel

void HidePanel() {
  if (!Form1->WinTaskbar1->NotifyAreaAvailable()) {
    Form1->HideHeldBack = true;
    return;
  }
  Form1->HideHeldBack = false;
  Form1->Hide();
  ShowTrayMenuState();
}

void ShowPanel() {
  Form1->HideHeldBack = false;
  Form1->Show();
  ShowTrayMenuState();
}

// The menu offers what can be done now, whatever was clicked last: Start
// only while no tunnel runs (a Start beside a running tunnel would drop its
// connections without a word), Stop only while one runs, and Show or Hide
// by whether the panel is shown.
void ShowTrayMenuState() {
  vcl::TPopupMenu& menu = *Form1->PopupMenu1;
  menu.SetVisible(itemStartService, !ServiceRunning);
  menu.SetVisible(itemStopService, ServiceRunning);
  menu.SetVisible(itemShowPanel, !Form1->Visible());
  menu.SetVisible(itemHidePanel, Form1->Visible());
}

void TForm1::UpdateNotifyAreaNote() {
  const bool none = !WinTaskbar1->NotifyAreaAvailable();
  NoTrayNote.SetVisible(none);
  SetClientHeight(kPanelHeight + (none ? kNoteHeight : 0));
}

void TForm1::WinTaskbar1NotifyAreaChange(vcl::TComponent*) {
  UpdateNotifyAreaNote();
  if (WinTaskbar1->NotifyAreaAvailable()) {
    if (HideHeldBack) HidePanel();
  } else if (!Visible()) {
    // The icon has gone with the area: the panel is the way back now.
    ShowPanel();
  }
}

void TForm1::SpeedButton5Click(vcl::TComponent*) { HidePanel(); }

void TForm1::HidePanel1Click(vcl::TComponent*) { HidePanel(); }

void TForm1::ShowPanel1Click(vcl::TComponent*) { ShowPanel(); }

// Hidden for real, so the tray menu offers Show Panel and a double click
// shows it again, whatever the window manager does with iconic windows.
void TForm1::FormMinimize(vcl::TComponent*) { HidePanel(); }

void TForm1::WinTaskbar1DblClick(vcl::TComponent*) {
  if (Visible())
    Hide();
  else
    Show();
  ShowTrayMenuState();
}

void TForm1::SpeedButton3Click(vcl::TComponent*) {
  AboutBox->Version.SetCaption("Version " + ProgramVersion);
  AboutBox->Show();
}

// ---- exit

namespace {

// The six main keys. A failed write does not stop the later ones; answers
// the first failed write's key and status (status 0: all were written). A
// failure raised by the engine ends it where it happens.
std::pair<std::string, std::uint8_t> SaveSettings() {
  const std::pair<const char*, std::string> keys[] = {
      {"Autostart", Form1->CheckBox1.Checked() ? kYes : kNo},
      {"Systemstart", Form1->CheckBox2.Checked() ? kYes : kNo},
      {"Server", Form1->ComboBox1.Text()},
      {"Port", Form1->Edit3.Text()},
      {"ServiceBind", Form1->Edit2.Text()},
      {"ServerName", Form1->Edit1.Text()},
  };
  std::pair<std::string, std::uint8_t> failed{"", 0};
  for (const auto& [key, value] : keys) {
    IniWrite(key, value, IniStatus);
    if (IniStatus != 0 && failed.second == 0) failed = {key, IniStatus};
  }
  return failed;
}

}  // namespace

void SaveSettingsAndExit() {
  // The statuses are not looked at: a failed write does not stop the later
  // ones, nor the exit. A raised failure ends this routine where it happens,
  // and its box lets the user free space and try again.
  SaveSettings();
  if (Form1->ExecFile1->Terminate()) Form1->TunnelReport1->Stopped("at Exit");
  Application->Terminate();
}

namespace {

// No one sees a box at the end of a session: the failed save goes to stderr.
int ReportUnsaved(const std::string& Reason) {
  std::cerr << "vantrelix: " << kSettingsFile << ": the settings were not saved" << Reason << '\n';
  return 1;
}

}  // namespace

int SaveSettingsAndEnd() {
  int status = 0;
  try {
    const auto [key, code] = SaveSettings();
    if (code != 0)
      status = ReportUnsaved(": writing " + key + " failed with status " + std::to_string(code));
  } catch (const std::exception& e) {
    status = ReportUnsaved(std::string(": ") + e.what());
  } catch (...) {
    status = ReportUnsaved("");
  }
  if (Form1->ExecFile1->Terminate()) Form1->TunnelReport1->Stopped("as the program ends");
  return status;
}

void TForm1::SpeedButton2Click(vcl::TComponent*) { SaveSettingsAndExit(); }

void TForm1::Exit1Click(vcl::TComponent*) { SaveSettingsAndExit(); }

void TForm1::TrustCertificate1Click(vcl::TComponent*) {
  // A copy: the dialog may outlive the offer.
  if (const std::optional<TTunnelPlace> place = TunnelReport1->TrustOffer()) TrustCertificate(*place);
}

// ---- trusting a server's certificate

namespace {

void CertificateTrusted(const TTunnelPlace& Place) {
  TTunnelReport& report = *Form1->TunnelReport1;
  report.Log().Note("the certificate of " + Place.Remote + " is trusted now");
  // A later failure of another server keeps its own offer.
  if (report.TrustOffer() && report.TrustOffer()->Remote == Place.Remote) {
    report.ForgetTrustOffer();
    Form1->PopupMenu1->SetVisible(itemTrustCertificate, false);
  }
  // The tunnel program reads what is trusted when it starts.
  if (ServiceRunning && TunnelPlace().Remote == Place.Remote) StartService();
}

}  // namespace

void TrustCertificate(const TTunnelPlace& Place) {
  ShowTrustPrompt(Place, Form1->Handle(),
                  [Place] { DispatchEvent([Place] { CertificateTrusted(Place); }); });
}

// ---- saved server list

std::string EntryHost(const std::string& Entry) {
  const TServerEntry entry = ReadServerEntry(Entry);
  if (entry.HasHost) return entry.Host;
  return Entry.empty() || Entry[0] != ':' ? Entry : ":";
}

std::string EntryPort(const std::string& Entry) { return ReadServerEntry(Entry).Port.value_or(""); }

void SaveServerList() {
  // Every step drops a pending timer action.
  Form1->Timer1->SetEnabled(false);
  const int count = Form1->ComboBox1.ItemCount();
  for (int position = 1; position <= count; ++position) {
    Form1->Timer1->SetEnabled(false);
    IniWrite(ServerKey(position), Form1->ComboBox1.Item(position - 1), IniStatus);
  }
  Form1->Timer1->SetEnabled(false);
  IniWrite("Servers", std::to_string(count), IniStatus);
}

void TForm1::SpeedButton7Click(vcl::TComponent*) {
  // The text as it stands: after an apply the bare host, but a whole entry
  // typed and not applied yet is taken whole.
  const std::string text = ComboBox1.Text();
  const std::string entry = text + ":" + Edit3.Text() + "*" + Edit1.Text();
  // What a later start would take from this entry must pass the start's check.
  const TServerEntry saved = ReadServerEntry(entry);
  CheckTunnelFields({Edit2.Text(), Edit4.Text(), saved.HasHost ? saved.Host : "",
                     saved.Port.value_or("")});
  // The same server is the same host in any letter case on the same port;
  // the description takes no part.
  const std::string host = UpCase(EntryHost(text));
  bool replaced = false;
  for (int i = 0; i < ComboBox1.ItemCount() && !replaced; ++i) {
    const std::string item = ComboBox1.Item(i);
    if (UpCase(EntryHost(item)) == host && EntryPort(item) == Edit3.Text()) {
      ComboBox1.SetItem(i, entry);
      replaced = true;
    }
  }
  if (!replaced) {
    ComboBox1.AddItem(entry);
    Timer1->SetEnabled(false);
  }
  SaveServerList();
  ComboBox1.SetText(text);
}

// ---- server entry, one-shot timer, start button

void ApplyServerEntry() {
  const TServerEntry entry = ReadServerEntry(Form1->ComboBox1.Text());
  if (!entry.HasHost) return;
  if (entry.Port) Form1->Edit3.SetText(*entry.Port);
  if (entry.Description) Form1->Edit1.SetText(*entry.Description);
  SelectedHost = entry.Host;
  Form1->ComboBox1.SetText(entry.Host);
  ScheduleTimerAction(1);
}

void ScheduleTimerAction(std::int32_t Action) {
  TimerAction = Action;
  Form1->Timer1->SetEnabled(true);  // an enabled timer keeps its pending tick
}

void TForm1::Timer1Timer(vcl::TComponent*) {
  Timer1->SetEnabled(false);
  if (TimerAction == 2) {
    ApplyServerEntry();
    StartService();
    HidePanel();
  }
  if (TimerAction == 1 && SelectedHost.size() > 10) ComboBox1.SetText(SelectedHost);
}

void TForm1::ComboBox1Click(vcl::TComponent*) { ApplyServerEntry(); }

void TForm1::ComboBox1DblClick(vcl::TComponent*) { ApplyServerEntry(); }

void TForm1::ComboBox1Enter(vcl::TComponent*) { ApplyServerEntry(); }

void TForm1::ComboBox1Exit(vcl::TComponent*) { ApplyServerEntry(); }

void TForm1::SpeedButton1Click(vcl::TComponent*) {
  if (ServiceRunning) {
    StopService();
  } else {
    HidePanel();
    ApplyServerEntry();
    try {
      StartService();
    } catch (const EBadServerEntry&) {
      ShowPanel();  // the field is to be mended there
      throw;
    }
  }
}
