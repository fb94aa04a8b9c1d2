#pragma once
// A server's own certificate as the user is shown it, and the way to read
// it: a TLS handshake with the server that verifies nothing and sends no
// application data, so the certificate of a server the tunnel refused can
// still be looked at. The texts are Qt's own: they come from the
// certificate and go to the dialog only.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

class QSslCertificate;
class QSslSocket;
class QTimer;

struct TCertificateInfo {
  QString Subject;     // "CN=irc.example.org, O=Example"
  QString Issuer;
  QString ValidFrom;   // "2026-12-17 08:00:00 UTC"
  QString ValidUntil;
  QString Sha256;      // "AB:CD:...", 32 bytes
  bool IsCa = false;   // basicConstraints CA:TRUE
  bool SelfSigned = false;
  std::string Pem;     // what is stored when the user trusts it
};

TCertificateInfo DescribeCertificate(const QSslCertificate& Certificate);
// The first certificate of a PEM text; nothing when it holds none.
std::optional<TCertificateInfo> DescribePem(const std::string& Pem);

// Reads the certificate Host:Port presents. Done runs once, from the event
// loop, with the certificate or with the reason there is none (refused,
// no TLS, no answer within TimeoutMs). The fetch may be destroyed from Done,
// or at any time before, which abandons it.
class TCertificateFetch {
 public:
  using TDone = std::function<void(std::optional<TCertificateInfo> Certificate, QString Error)>;
  TCertificateFetch(const QString& Host, quint16 Port, int TimeoutMs, TDone Done);
  ~TCertificateFetch();
  TCertificateFetch(const TCertificateFetch&) = delete;
  TCertificateFetch& operator=(const TCertificateFetch&) = delete;

 private:
  void Finish(std::optional<TCertificateInfo> Certificate, const QString& Error);

  TDone FDone;
  bool FFinished = false;
  QObject FContext;      // owns the socket and the timer; its queued calls die with it
  QSslSocket* FSocket;   // child of FContext
  QTimer* FTimer;        // child of FContext
};
