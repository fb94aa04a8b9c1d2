#include "platform/vcl/Application.h"

#include <QMessageBox>

#include "platform/text/Win1250.h"

TApplication* Application = nullptr;

namespace {

// The event that carries one handler call into notify.
class THandlerEvent : public QEvent {
 public:
  static QEvent::Type Kind() {
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
  }
  explicit THandlerEvent(const std::function<void()>& Handler) : QEvent(Kind()), Run(Handler) {}
  const std::function<void()>& Run;
};

}  // namespace

void DispatchEvent(const std::function<void()>& Handler) {
  if (!Handler) return;
  if (!Application) return Handler();
  THandlerEvent event(Handler);
  QCoreApplication::sendEvent(Application, &event);
  Application->ShowPendingErrorBox();
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv), vcl::TComponent(nullptr) {
  // A tray program lives on while its panel is hidden.
  setQuitOnLastWindowClosed(false);
  // The classic look the panel's fixed layout was drawn for.
  setStyle(QStringLiteral("Windows"));
  Application = this;
}

TApplication::~TApplication() {
  // The forms and their widgets go while Qt is still there.
  DestroyComponents();
  Application = nullptr;
}

int TApplication::Run() {
  if (FTerminated) return FExitCode;
  return exec();
}

void TApplication::Terminate(int ExitCode) {
  FTerminated = true;
  FExitCode = ExitCode;
  exit(ExitCode);
}

std::string ErrorBoxText(const std::string& Message) {
  if (Message.empty() || static_cast<unsigned char>(Message.back()) <= '.') return Message;
  return Message + ".";
}

void TApplication::HandleException(std::exception_ptr Failure) {
  std::string message;
  try {
    std::rethrow_exception(Failure);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    // A failure without a message shows an empty box.
  }
  // A failure that comes while a box is waiting or open (a peer repeating a
  // Start that fails) adds nothing: the box already tells it.
  if (FErrorBox != TErrorBox::None) return;
  FErrorBox = TErrorBox::Waiting;
  FErrorText = ErrorBoxText(message);
  // A failure in a Qt event (not a handler run by DispatchEvent) has no one
  // to show its box on return: the event loop does, as its next event.
  QMetaObject::invokeMethod(this, [this] { ShowPendingErrorBox(); }, Qt::QueuedConnection);
}

void TApplication::ShowPendingErrorBox() {
  if (FErrorBox != TErrorBox::Waiting) return;
  FErrorBox = TErrorBox::Open;
  ShowErrorBox(FTitle, FErrorText);
  FErrorBox = TErrorBox::None;
}

void TApplication::ShowErrorBox(const std::string& Title, const std::string& Text) {
  QMessageBox box(QMessageBox::Critical, platform::FromWin1250(Title), platform::FromWin1250(Text),
                  QMessageBox::Ok);
  box.exec();
}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
  // Every event handler runs below this call, so this is where a failure that
  // leaves one ends: it is shown and the loop goes on with the next event.
  try {
    if (Event->type() == THandlerEvent::Kind()) {
      static_cast<THandlerEvent*>(Event)->Run();
      return true;
    }
    return QApplication::notify(Receiver, Event);
  } catch (...) {
    HandleException(std::current_exception());
    return false;
  }
}
