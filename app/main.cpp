// Vantrelix: a tray front end that starts and stops an SSL tunnel for an IRC
// client. Its command line only asks for help or the version.
#include <QMessageBox>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "app/ExitSignals.h"
#include "app/ProgramOptions.h"
#include "app/SingleInstance.h"
#include "app/TunnelLog.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/vcl/Application.h"

namespace {

// A kill, a hang-up or the end of the desktop session: no one is there to
// answer an error box, so the program ends whatever the save gives. Before
// the panel exists there is nothing to save.
void EndSession() { Application->Terminate(Form1 ? SaveSettingsAndEnd() : 0); }

// Qt ends the program with exit(1) from inside the event loop when the
// connection to the display breaks. This runs then, before the settings
// engine's file closes (it was opened before this was registered); after a
// normal end the application object is gone and it does nothing.
void EndAtLostDisplay() {
  if (!Application || Application->Terminated() || !Form1) return;
  SaveSettingsAndEnd();
}

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

// The folder's lock could not be had, so another Vantrelix may be writing
// Vantrel.ini unseen: this one does not touch it, and says why on stderr and,
// for a start from the desktop's menu, in a box.
int RefuseUnlockedFolder(const TSingleInstance& Instance, int& argc, char** argv) {
  const std::string text = "Vantrelix does not start: the settings folder cannot be locked (" +
                           Instance.Why() +
                           "), so another Vantrelix could be using its Vantrel.ini unseen.";
  std::cerr << "vantrelix: " << text << '\n';
  if (HasDisplay()) {
    QApplication app(argc, argv);
    QMessageBox::critical(nullptr, QStringLiteral("Vantrelix"), QString::fromLocal8Bit(text));
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version need no display; anything else is refused here.
  if (const auto status = ReadProgramOptions(argc, argv, std::cout, std::cerr)) return *status;
  // One instance per settings folder: a second one brings the first one's
  // panel forward and ends before it touches any file.
  TSingleInstance instance(".");
  switch (instance.Role()) {
    case TSingleInstance::First: break;
    case TSingleInstance::Second: return 0;
    case TSingleInstance::SecondMute:
      std::cerr << "vantrelix: Vantrelix already runs in this folder (it did not answer the request "
                   "to show its panel)\n";
      return 0;
    case TSingleInstance::Unlocked: return RefuseUnlockedFolder(instance, argc, argv);
  }
  // A file size limit makes a write fail instead of ending the program. So
  // does a write to a closed socket: libxcb sends without MSG_NOSIGNAL, and
  // an X server that goes away while the panel paints would otherwise end
  // the program at once, before the lost display saves the settings.
  // Children start with every signal at its default.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);

  TApplication app(argc, argv);
  app.SetTitle("Vantrelix");
  // The signals are watched before the forms exist: a log-out while a box of
  // the start-up is up (a broken settings file) ends as any other does.
  TExitSignals exitSignals([] { DispatchEvent(EndSession); });
  app.OnEndSession = EndSession;
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] {
    if (!Application->Terminated()) DispatchEvent(EndSession);
  });
  app.CreateForm(Form1);
  // Ended from inside the creation's error box: nothing more is shown.
  if (app.Terminated()) return app.Run();
  app.CreateForm(AboutBox);
  std::atexit(EndAtLostDisplay);

  Form1->TunnelReport1->SetLogPath(DefaultTunnelLogPath());
  instance.Listen([] {
    DispatchEvent([] {
      ShowPanel();
      Form1->BringToFront();
    });
  });

  Form1->Show();
  return app.Run();
}
