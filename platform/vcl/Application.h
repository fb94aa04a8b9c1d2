#pragma once
// The application object: owns the forms, carries the title, and is the one
// place where a failure that leaves an event handler is caught and shown.
#include <exception>
#include <functional>
#include <string>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"

#if defined(_WIN32)
// The Win32 side has no application object of the system's to build on.
class TApplicationBase {
 public:
  TApplicationBase(int&, char**) {}
  virtual ~TApplicationBase() = default;
};
#else
#include <QApplication>
using TApplicationBase = QApplication;
#endif

class TApplication : public TApplicationBase, public vcl::TComponent {
 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }

  // Creates a form owned by the application and runs its creation handler;
  // a failure that leaves the handler is shown and creation goes on.
  template <class TFormClass>
  void CreateForm(TFormClass*& Reference) {
    Reference = new TFormClass(this);  // owned: freed with the application
    TFormClass* form = Reference;
    if constexpr (requires { form->FormCreate(form); })
      DispatchEvent([form] { form->FormCreate(form); });
  }

  // Runs the message loop; returns the program's exit status.
  int Run();
  // Ends the message loop once the current event has been handled; Run then
  // answers ExitCode.
  void Terminate(int ExitCode = 0);
  bool Terminated() const { return FTerminated; }

  // Takes a failure to show: a message box with a stop icon and an OK
  // button, titled with the application title. The box is not shown from
  // here but once the failed event has returned (ShowPendingErrorBox), so the
  // failure handler never runs an event loop of its own. One box at a time:
  // a failure while one is waiting or open is dropped.
  void HandleException(std::exception_ptr Failure);
  // Shows the box a failure left waiting, if any; returns when it is closed.
  void ShowPendingErrorBox();
  // True while an error box waits to be shown or is open.
  bool ErrorBoxBusy() const { return FErrorBox != TErrorBox::None; }

  // A box that tells Text and does not hold anything up: the program goes on
  // while it stands; OK closes it. Owned by Owner's window; Name names it for
  // those who look for it.
  void ShowNotice(vcl::HWND Owner, const std::string& Text, const std::string& Name);

  // The desktop session ends (log-off, shutdown): runs from the event loop.
  std::function<void()> OnEndSession;

#if !defined(_WIN32)
  bool notify(QObject* Receiver, QEvent* Event) override;
#endif

 protected:
  // The message box itself (replaced where no one can press OK).
  virtual void ShowErrorBox(const std::string& Title, const std::string& Text);

  bool FTerminated = false;
  int FExitCode = 0;

 private:
  // Has the event loop show the waiting box as its next event.
  void QueueErrorBox();

  enum class TErrorBox { None, Waiting, Open };
  std::string FTitle;
  TErrorBox FErrorBox = TErrorBox::None;
  std::string FErrorText;
};

// Runs Handler at once as an event of its own, through notify, so a failure
// that leaves it is caught there and never unwinds through Qt's widget code
// (which is built without exception support); the failure's box is shown
// after that event has returned. Every handler the program connects runs
// this way.
void DispatchEvent(const std::function<void()>& Handler);

// An event that runs Method of Form through DispatchEvent.
template <class TFormClass>
vcl::TNotifyEvent MakeEvent(TFormClass* Form, void (TFormClass::*Method)(vcl::TComponent*)) {
  return [Form, Method](vcl::TComponent* Sender) { DispatchEvent([=] { (Form->*Method)(Sender); }); };
}

// The failure's message as the error box shows it: a full stop is added
// unless the text is empty or already ends in a character at or below ".".
std::string ErrorBoxText(const std::string& Message);

// The one application object, set while it exists.
extern TApplication* Application;
