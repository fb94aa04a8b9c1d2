// Vantrelix: a tray front end that starts and stops an SSL tunnel for an IRC
// client. Takes nothing from its command line.
#include <QSessionManager>

#include "app/ExitSignals.h"
#include "platform/vcl/Application.h"
#include "app/Unit1.h"
#include "app/Unit2.h"

int main(int argc, char** argv) {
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

  Form1->Show();
  return app.Run();
}
