#include "platform/vcl/Application.h"

#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>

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
  // A log-out asks the program to save its data.
  QObject::connect(this, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
    if (OnEndSession) DispatchEvent(OnEndSession);
  });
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

void TApplication::QueueErrorBox() {
  QMetaObject::invokeMethod(this, [this] { ShowPendingErrorBox(); }, Qt::QueuedConnection);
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

void TApplication::ShowNotice(vcl::HWND Owner, const std::string& Text, const std::string& Name) {
  // Not modal, owned by the form (a window of its own all the same); OK frees it.
  auto* box = new QMessageBox(QMessageBox::Information, platform::FromWin1250(FTitle),
                              platform::FromWin1250(Text), QMessageBox::Ok, Owner);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setObjectName(QString::fromStdString(Name));
  box->setModal(false);
  // Shown once the loop runs, so that it stands in front of the panel.
  QTimer::singleShot(0, box, [box] {
    box->show();
    box->raise();
  });
}
