#pragma once
// Asks the user whether to trust the certificate a server shows, for that
// server alone. The dialog reads the certificate itself (a TLS handshake,
// no IRC data), shows who it is for, who signed it, how long it is valid
// and its SHA-256 fingerprint, and stores exactly that certificate as the
// server's pin when the user says "Trust". The server is fixed when the
// dialog is made: it trusts nothing for any other host or port.
#include <QDialog>
#include <memory>
#include <optional>
#include <string>

#include "app/PeerCertificate.h"

class QFormLayout;
class QLabel;
class QPushButton;

class TTrustDialog : public QDialog {
 public:
  // Host and Port as the tunnel was given them (Windows-1250 bytes);
  // SettingsFolder is where trusted/ lives. TimeoutMs bounds the handshake.
  TTrustDialog(std::string Host, std::string Port, std::string SettingsFolder,
               int TimeoutMs = 10000, QWidget* Parent = nullptr);
  ~TTrustDialog() override;

  const std::string& Host() const { return FHost; }
  const std::string& Port() const { return FPort; }
  // The certificate read, once it is there.
  const std::optional<TCertificateInfo>& Certificate() const { return FCertificate; }
  // What the dialog says besides the certificate: reading, a failure, the question.
  QString Status() const;
  // The warning that the server's certificate is not the one trusted before; empty when none.
  QString Warning() const;
  QPushButton* TrustButton() const { return FTrust; }
  QPushButton* CancelButton() const { return FCancel; }

  // Stores the certificate and closes with Accepted; on a failure to store
  // it stays open and tells why.
  void TrustIt();

 private:
  void Fetched(std::optional<TCertificateInfo> Certificate, const QString& Error);
  QLabel* AddRow(QFormLayout& Form, const QString& Name);
  void FitTexts();

  std::string FHost, FPort, FFolder;
  std::optional<TCertificateInfo> FCertificate;
  std::unique_ptr<TCertificateFetch> FFetch;
  QLabel* FSubject;
  QLabel* FIssuer;
  QLabel* FValidFrom;
  QLabel* FValidUntil;
  QLabel* FFingerprint;
  QLabel* FEarlier;  // the fingerprint trusted before, when it differs
  QLabel* FWarning;
  QLabel* FStatus;
  QFormLayout* FForm;
  QPushButton* FTrust;
  QPushButton* FCancel;
};
