#include "app/SettingsNotice.h"

#include <QMessageBox>
#include <QTimer>

#include "ini/ini.h"
#include "platform/text/Win1250.h"
#include "platform/vcl/Application.h"

const char* const kReadOnlyNotice =
    "Vantrel.ini can only be read here: changes to the settings will not be saved.";

void NoticeReadOnlySettings(QWidget* Owner) {
  if (!IniReadOnly()) return;
  // Not modal, owned by the form (a window of its own all the same); OK frees it.
  auto* box = new QMessageBox(QMessageBox::Information, platform::FromWin1250(Application->Title()),
                              platform::FromWin1250(kReadOnlyNotice), QMessageBox::Ok, Owner);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setObjectName("ReadOnlyNotice");
  box->setModal(false);
  // Shown once the loop runs, so that it stands in front of the panel.
  QTimer::singleShot(0, box, [box] {
    box->show();
    box->raise();
  });
}
