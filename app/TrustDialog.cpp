#include "app/TrustDialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/ProgramIcon.h"
#include "app/TrustStore.h"
#include "platform/text/Win1250.h"

namespace {

// The fingerprint in two lines of 16 bytes, as people compare them.
QString TwoLines(const QString& Fingerprint) {
  return Fingerprint.size() > 48 ? Fingerprint.left(47) + "\n" + Fingerprint.mid(48) : Fingerprint;
}

}  // namespace

TTrustDialog::TTrustDialog(std::string Host, std::string Port, std::string SettingsFolder,
                           int TimeoutMs, QWidget* Parent)
    : QDialog(Parent), FHost(std::move(Host)), FPort(std::move(Port)), FFolder(std::move(SettingsFolder)) {
  const QString server = platform::FromWin1250(FHost + ":" + FPort);
  setWindowTitle("Vantrelix - Trust certificate of " + server);
  setWindowIcon(ProgramIcon());
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel("The server <b>" + server.toHtmlEscaped() +
                           "</b> shows this certificate, which is not trusted:");
  layout->addWidget(intro);
  FForm = new QFormLayout;
  layout->addLayout(FForm);
  auto* server_label = new QLabel(server);
  server_label->setTextFormat(Qt::PlainText);
  FForm->addRow("Server:", server_label);
  FSubject = AddRow(*FForm, "Issued to:");
  FIssuer = AddRow(*FForm, "Issued by:");
  FValidFrom = AddRow(*FForm, "Valid from:");
  FValidUntil = AddRow(*FForm, "Valid until:");
  FFingerprint = AddRow(*FForm, "SHA-256:");
  FEarlier = AddRow(*FForm, "Trusted before:");
  FForm->setRowVisible(FEarlier, false);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  FFingerprint->setFont(fixed);
  FEarlier->setFont(fixed);
  FWarning = new QLabel;
  FWarning->setTextFormat(Qt::PlainText);
  FWarning->setWordWrap(true);
  FWarning->setStyleSheet("color: #b00000; font-weight: bold;");
  FWarning->hide();
  layout->addWidget(FWarning);
  FStatus = new QLabel("Reading the certificate\u2026");
  FStatus->setTextFormat(Qt::PlainText);  // may carry the server's own error text
  FStatus->setWordWrap(true);
  layout->addWidget(FStatus);
  // Wide enough for a fingerprint line; the wrapped texts take their height from it.
  setMinimumWidth(560);
  auto* buttons = new QDialogButtonBox;
  FTrust = buttons->addButton("&Trust", QDialogButtonBox::AcceptRole);
  FCancel = buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
  // Enter refuses: trusting takes a deliberate choice.
  FTrust->setAutoDefault(false);
  FCancel->setDefault(true);
  FTrust->setEnabled(false);
  layout->addWidget(buttons);
  connect(FTrust, &QPushButton::clicked, this, [this] { TrustIt(); });
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);

  const std::optional<std::string> name = PinFileName(FHost, FPort);
  if (!name) {
    FStatus->setText("No certificate can be trusted for this server: its name is not a plain host "
                     "name or address.");
    return;
  }
  FFetch = std::make_unique<TCertificateFetch>(
      platform::FromWin1250(FHost), static_cast<quint16>(std::stoi(FPort)), TimeoutMs,
      [this](std::optional<TCertificateInfo> Certificate, QString Error) {
        Fetched(std::move(Certificate), Error);
      });
}

TTrustDialog::~TTrustDialog() = default;

QLabel* TTrustDialog::AddRow(QFormLayout& Form, const QString& Name) {
  auto* label = new QLabel("\u2026");
  // The server chose these texts: a subject of "<b>...</b>" shows as written.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Form.addRow(Name, label);
  return label;
}

QString TTrustDialog::Status() const { return FStatus->text(); }
QString TTrustDialog::Warning() const { return FWarning->isHidden() ? QString() : FWarning->text(); }

void TTrustDialog::Fetched(std::optional<TCertificateInfo> Certificate, const QString& Error) {
  if (!Certificate) {
    FStatus->setText("The certificate cannot be read: " + Error);
    FitTexts();
    return;
  }
  FCertificate = std::move(Certificate);
  const TCertificateInfo& info = *FCertificate;
  FSubject->setText(info.Subject);
  FIssuer->setText(info.SelfSigned ? info.Issuer + " (self-signed)" : info.Issuer);
  FValidFrom->setText(info.ValidFrom);
  FValidUntil->setText(info.ValidUntil);
  FFingerprint->setText(TwoLines(info.Sha256));
  const QString server = platform::FromWin1250(FHost + ":" + FPort);
  QString question = "Compare the fingerprint with the one your server's administrator gives you. "
                     "Trust this certificate for " + server + "?";
  if (info.IsCa)
    question += " It is a CA's certificate: the server's certificates it signs are accepted "
                "when they are made out for " + platform::FromWin1250(FHost) + ".";
  else
    question += " Only this very certificate will be accepted from this server.";
  FStatus->setText(question);
  if (const std::optional<std::string> earlier = TTrustStore(FFolder).Load(FHost, FPort)) {
    const std::optional<TCertificateInfo> old = DescribePem(*earlier);
    if (old && old->Sha256 != info.Sha256) {
      FEarlier->setText(TwoLines(old->Sha256));
      FForm->setRowVisible(FEarlier, true);
      FWarning->setText("This is NOT the certificate you trusted for " + server +
                        ". Someone may be intercepting the connection.");
      FWarning->show();
    }
  }
  FTrust->setEnabled(true);
  FitTexts();
}

void TTrustDialog::FitTexts() {
  // The window was laid out for the placeholders: lay it out again for the
  // texts, then let it grow to hold them.
  layout()->invalidate();
  layout()->activate();
  resize(width(), qMax(height(), layout()->totalHeightForWidth(width())));
}

void TTrustDialog::TrustIt() {
  if (!FCertificate) return;
  try {
    TTrustStore(FFolder).Save(FHost, FPort, FCertificate->Pem);
  } catch (const std::exception& e) {
    FStatus->setText(QString("The certificate cannot be stored: ") + e.what());
    return;
  }
  accept();
}
