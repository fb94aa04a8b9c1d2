// Vantrelix: a tray front end that starts and stops an SSL tunnel for an IRC
// client. Takes nothing from its command line.
#include <QSessionManager>
#include <cstdlib>

#include "app/ExitSignals.h"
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

  Form1->Show();
  return app.Run();
}
