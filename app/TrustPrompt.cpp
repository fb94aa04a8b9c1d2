#include "app/TrustPrompt.h"

#include <QPointer>
#include <QWidget>

#include "app/TrustDialog.h"

namespace {

// The one dialog open, if any; it deletes itself when it closes.
QPointer<TTrustDialog> TrustDialog;

}  // namespace

void ShowTrustPrompt(const TTunnelPlace& Place, vcl::HWND Owner, std::function<void()> OnTrusted) {
  if (TrustDialog) {
    if (TrustDialog->Host() == Place.Host && TrustDialog->Port() == Place.Port) {
      TrustDialog->raise();
      TrustDialog->activateWindow();
      return;
    }
    TrustDialog->close();
  }
  // Owned by the panel until it closes, then by itself.
  TrustDialog = new TTrustDialog(Place.Host, Place.Port, ".", 10000, Owner);
  TrustDialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(TrustDialog, &QDialog::accepted, TrustDialog, std::move(OnTrusted));
  TrustDialog->show();
  TrustDialog->raise();
  TrustDialog->activateWindow();
}
