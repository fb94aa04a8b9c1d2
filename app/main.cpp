// Vantrelix: a tray front end that starts and stops an SSL tunnel for an IRC
// client. Takes nothing from its command line.
#include <QSessionManager>
#include <csignal>
#include <cstdlib>

#include "app/ExitSignals.h"
#include "app/SingleInstance.h"
#include "app/TunnelLog.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/vcl/Application.h"

namespace {

// A kill, a hang-up or the end of the desktop session: no one is there to
// answer an error box, so the program ends whatever the save gives.
void EndSession() { Application->Terminate(SaveSettingsAndEnd()); }

// Qt ends the program with exit(1) from inside the event loop when the
// connection to the display breaks. This runs then, before the settings
// engine's file closes (it was opened before this was registered); after a
// normal end the application object is gone and it does nothing.
void EndAtLostDisplay() {
  if (!Application || Application->Terminated() || !Form1) return;
  SaveSettingsAndEnd();
}

}  // namespace

int main(int argc, char** argv) {
  // One instance per settings folder: a second one brings the first one's
  // panel forward and ends before it touches any file.
  TSingleInstance instance(".");
  if (instance.Role() == TSingleInstance::Second || instance.Role() == TSingleInstance::SecondMute)
    return 0;
  // A file size limit makes a write fail instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);

  TApplication app(argc, argv);
  app.SetTitle("Vantrelix");
  app.CreateForm(Form1);
  app.CreateForm(AboutBox);

  TExitSignals exitSignals([] { DispatchEvent(EndSession); });
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                   [](QSessionManager&) { DispatchEvent(EndSession); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] {
    if (!Application->Terminated()) DispatchEvent(EndSession);
  });
  std::atexit(EndAtLostDisplay);

  Form1->TunnelReport1->SetLogPath(DefaultTunnelLogPath());
  instance.Listen([] {
    DispatchEvent([] {
      ShowPanel();
      Form1->Handle()->raise();
      Form1->Handle()->activateWindow();
    });
  });

  Form1->Show();
  return app.Run();
}
