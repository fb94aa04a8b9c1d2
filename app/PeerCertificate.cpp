#include "app/PeerCertificate.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QSslCertificateExtension>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>
#include <QTimer>

namespace {

// The attributes in the order a reader expects them, "CN=..., O=...".
QString NameText(const QSslCertificate& Certificate, bool Issuer) {
  const QList<QByteArray> attributes =
      Issuer ? Certificate.issuerInfoAttributes() : Certificate.subjectInfoAttributes();
  QStringList parts;
  for (const QByteArray& attribute : attributes) {
    const QStringList values =
        Issuer ? Certificate.issuerInfo(attribute) : Certificate.subjectInfo(attribute);
    for (const QString& value : values) parts << QString::fromLatin1(attribute) + "=" + value;
  }
  return parts.isEmpty() ? QStringLiteral("(none)") : parts.join(", ");
}

QString DateText(const QDateTime& Time) {
  return Time.toUTC().toString("yyyy-MM-dd HH:mm:ss") + " UTC";
}

bool MarkedCa(const QSslCertificate& Certificate) {
  for (const QSslCertificateExtension& extension : Certificate.extensions())
    if (extension.name() == QLatin1String("basicConstraints"))
      return extension.value().toMap().value("ca").toBool();
  return false;
}

}  // namespace

TCertificateInfo DescribeCertificate(const QSslCertificate& Certificate) {
  TCertificateInfo info;
  info.Subject = NameText(Certificate, false);
  info.Issuer = NameText(Certificate, true);
  info.ValidFrom = DateText(Certificate.effectiveDate());
  info.ValidUntil = DateText(Certificate.expiryDate());
  info.Sha256 =
      QString::fromLatin1(Certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
  info.IsCa = MarkedCa(Certificate);
  info.SelfSigned = Certificate.isSelfSigned();
  info.Pem = Certificate.toPem().toStdString();
  return info;
}

std::optional<TCertificateInfo> DescribePem(const std::string& Pem) {
  const QList<QSslCertificate> certificates =
      QSslCertificate::fromData(QByteArray::fromStdString(Pem), QSsl::Pem);
  if (certificates.isEmpty() || certificates.front().isNull()) return std::nullopt;
  return DescribeCertificate(certificates.front());
}

TCertificateFetch::TCertificateFetch(const QString& Host, quint16 Port, int TimeoutMs, TDone Done)
    : FDone(std::move(Done)), FSocket(new QSslSocket(&FContext)), FTimer(new QTimer(&FContext)) {
  // The point is to see a certificate that is not trusted: ask for it, but
  // let the handshake finish whatever it is.
  FSocket->setPeerVerifyMode(QSslSocket::QueryPeer);
  QObject::connect(FSocket, &QSslSocket::encrypted, &FContext, [this] {
    const QSslCertificate certificate = FSocket->peerCertificate();
    if (certificate.isNull())
      Finish(std::nullopt, QStringLiteral("the server showed no certificate"));
    else
      Finish(DescribeCertificate(certificate), {});
  });
  QObject::connect(FSocket, &QAbstractSocket::errorOccurred, &FContext,
                   [this](QAbstractSocket::SocketError) { Finish(std::nullopt, FSocket->errorString()); });
  FTimer->setSingleShot(true);
  // A coarse timer may fire up to 5% early: the server gets its whole time.
  FTimer->setTimerType(Qt::PreciseTimer);
  QObject::connect(FTimer, &QTimer::timeout, &FContext, [this, TimeoutMs] {
    Finish(std::nullopt, QStringLiteral("no TLS answer within %1 seconds").arg(TimeoutMs / 1000.0));
  });
  FTimer->start(TimeoutMs);
  // The host is sent as the server name, as the tunnel sends it, so the
  // server shows the certificate the tunnel gets.
  FSocket->connectToHostEncrypted(Host, Port, Host);
}

TCertificateFetch::~TCertificateFetch() {
  // Nothing is called back once the fetch is gone.
  FSocket->disconnect(&FContext);
  FSocket->abort();
}

void TCertificateFetch::Finish(std::optional<TCertificateInfo> Certificate, const QString& Error) {
  if (FFinished) return;
  FFinished = true;
  FTimer->stop();
  // Only the handshake was wanted: the connection ends before any data. A
  // finished handshake is closed properly, its last message sent first, so
  // the server does not log a broken one.
  FSocket->disconnect(&FContext);
  if (Certificate)
    FSocket->disconnectFromHost();
  else
    FSocket->abort();
  // Done may destroy this fetch: it runs from the event loop, not from
  // inside the socket's own signal, and nothing here is touched after it.
  QMetaObject::invokeMethod(
      &FContext,
      [done = FDone, Certificate = std::move(Certificate), Error] { done(Certificate, Error); },
      Qt::QueuedConnection);
}
