// Vantrelix: a tray front end that starts and stops an SSL tunnel for an IRC
// client. Takes nothing from its command line.
#include <QSessionManager>
#include <csignal>

#include "app/ExitSignals.h"
#include "app/SingleInstance.h"
#include "app/TunnelLog.h"
#include "platform/vcl/Application.h"
#include "app/Unit1.h"
#include "app/Unit2.h"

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

  // A kill, a hang-up or the end of the desktop session leaves through Exit,
  // so no tunnel outlives the program.
  TExitSignals exitSignals([] { DispatchEvent(SaveSettingsAndExit); });
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                   [](QSessionManager&) { DispatchEvent(SaveSettingsAndExit); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] {
    if (!Application->Terminated()) DispatchEvent(SaveSettingsAndExit);
  });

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
