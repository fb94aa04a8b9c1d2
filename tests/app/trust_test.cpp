// Trusting a server's own certificate: the pin's file name for any host
// text, the pin on disk, and certificates read from real TLS servers on
// loopback (the tunnel tests' IRC server and throwaway CA).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/PeerCertificate.h"
#include "app/TrustDialog.h"
#include "app/TrustStore.h"

namespace {

int gArgc = 1;
char gArg0[] = "vantrelix-trust-test";
char* gArgv[] = {gArg0, nullptr};

class TAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { FApp = std::make_unique<QApplication>(gArgc, gArgv); }
  void TearDown() override { FApp.reset(); }

 private:
  std::unique_ptr<QApplication> FApp;
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new TAppEnvironment);

const QString kTunnelTests = QStringLiteral(VANTRELIX_TUNNEL_TESTS);

// ---- the pin's file name

struct TNameCase {
  const char* Host;
  const char* Port;
  const char* Expected;  // null: no pin for this server
};

TEST(PinFileName, PlainHostsAndAddressesOnly) {
  const TNameCase cases[] = {
      {"irc.example.org", "6697", "irc.example.org_6697.pem"},
      {"Bouncer-1.home", "7000", "Bouncer-1.home_7000.pem"},
      {"localhost", "06697", "localhost_6697.pem"},  // the tunnel reads the port without zeros
      {"127.0.0.1", "65535", "127.0.0.1_65535.pem"},
      {"::1", "1", "::1_1.pem"},
      {"2001:db8::7", "6697", "2001:db8::7_6697.pem"},
      {"::ffff:192.0.2.1", "6697", "::ffff:192.0.2.1_6697.pem"},
      // Nothing that could step out of the folder or hide a file.
      {"..", "6697", nullptr},
      {".", "6697", nullptr},
      {"../Vantrel.ini", "6697", nullptr},
      {"a/b", "6697", nullptr},
      {"/etc/passwd", "6697", nullptr},
      {".hidden", "6697", nullptr},
      {"a..b", "6697", nullptr},
      {"trailing.", "6697", nullptr},
      {"", "6697", nullptr},
      {"a b", "6697", nullptr},
      {"a\nb", "6697", nullptr},
      {"a_b", "6697", nullptr},
      {"a*b", "6697", nullptr},
      {"h\xE9t.example", "6697", nullptr},
      {"fe80::1%eth0", "6697", nullptr},
      {"1:2:3", "6697", nullptr},
      {":::", "6697", nullptr},
      {"[::1]", "6697", nullptr},
      {"\\\\server\\x", "6697", nullptr},
      // Ports the tunnel would refuse.
      {"irc.example.org", "0", nullptr},
      {"irc.example.org", "65536", nullptr},
      {"irc.example.org", "", nullptr},
      {"irc.example.org", "66a", nullptr},
      {"irc.example.org", "-1", nullptr},
      {"irc.example.org", "6697/../x", nullptr},
  };
  for (const TNameCase& c : cases) {
    const std::optional<std::string> name = PinFileName(c.Host, c.Port);
    if (c.Expected)
      EXPECT_EQ(name, std::optional<std::string>(c.Expected)) << c.Host << " " << c.Port;
    else
      EXPECT_FALSE(name) << c.Host << " " << c.Port << " gave " << name.value_or("");
  }
  // Labels of up to 63 bytes, names of up to 253.
  EXPECT_TRUE(PinFileName(std::string(63, 'a'), "1"));
  EXPECT_FALSE(PinFileName(std::string(64, 'a'), "1"));
  std::string longest;
  while (longest.size() < 253) longest += longest.empty() ? "a" : ".a";
  EXPECT_TRUE(PinFileName(longest, "1"));
  EXPECT_FALSE(PinFileName(longest + "a", "1"));
}

// ---- the pin on disk

class TrustStoreTest : public ::testing::Test {
 protected:
  std::string Folder() const { return FDir.path().toStdString(); }
  std::string Trusted() const { return Folder() + "/trusted"; }
  static mode_t Mode(const std::string& Path) {
    struct stat st {};
    EXPECT_EQ(lstat(Path.c_str(), &st), 0) << Path;
    return st.st_mode & 07777;
  }
  QTemporaryDir FDir;
};

TEST_F(TrustStoreTest, SavesPrivatelyAndReplacesInOneStep) {
  const TTrustStore store(Folder());
  EXPECT_FALSE(store.Pinned("irc.example.org", "6697"));
  EXPECT_FALSE(store.Load("irc.example.org", "6697"));
  const mode_t old_mask = umask(0);  // the modes must not depend on the umask
  store.Save("irc.example.org", "6697", "first\n");
  umask(old_mask);
  EXPECT_EQ(Mode(Trusted()), 0700u);
  EXPECT_EQ(Mode(Trusted() + "/irc.example.org_6697.pem"), 0600u);
  EXPECT_TRUE(store.Pinned("irc.example.org", "06697"));
  EXPECT_FALSE(store.Pinned("irc.example.org", "6698"));
  EXPECT_EQ(store.Load("irc.example.org", "6697"), "first\n");
  store.Save("irc.example.org", "6697", "second\n");
  EXPECT_EQ(store.Load("irc.example.org", "6697"), "second\n");
  // Nothing but the pin is left in the folder.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Trusted())) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(TrustStoreTest, MakesAnOpenFolderPrivate) {
  ASSERT_EQ(mkdir(Trusted().c_str(), 0777), 0);
  ASSERT_EQ(chmod(Trusted().c_str(), 0777), 0);
  TTrustStore(Folder()).Save("::1", "6697", "pem\n");
  EXPECT_EQ(Mode(Trusted()), 0700u);
  EXPECT_EQ(Mode(Trusted() + "/::1_6697.pem"), 0600u);
}

TEST_F(TrustStoreTest, RefusesWhatCannotBeAPin) {
  const TTrustStore store(Folder());
  EXPECT_THROW(store.Save("../escape", "6697", "pem\n"), std::runtime_error);
  EXPECT_THROW(store.Save("irc.example.org", "0", "pem\n"), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(Trusted()));
  EXPECT_FALSE(std::filesystem::exists(Folder() + "/escape_6697.pem"));
  EXPECT_FALSE(store.PinPath("a/b", "6697"));
}

TEST_F(TrustStoreTest, DoesNotWriteThroughALinkedFolder) {
  QTemporaryDir elsewhere;
  ASSERT_EQ(symlink(elsewhere.path().toStdString().c_str(), Trusted().c_str()), 0);
  EXPECT_THROW(TTrustStore(Folder()).Save("irc.example.org", "6697", "pem\n"), std::runtime_error);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path().toStdString()));
}

TEST_F(TrustStoreTest, ReplacesALinkInsteadOfWritingThroughIt) {
  QTemporaryDir elsewhere;
  const std::string target = elsewhere.path().toStdString() + "/victim";
  std::ofstream(target) << "keep\n";
  ASSERT_EQ(mkdir(Trusted().c_str(), 0700), 0);
  ASSERT_EQ(symlink(target.c_str(), (Trusted() + "/irc.example.org_6697.pem").c_str()), 0);
  TTrustStore(Folder()).Save("irc.example.org", "6697", "pem\n");
  std::ifstream victim(target);
  std::string line;
  std::getline(victim, line);
  EXPECT_EQ(line, "keep");
  EXPECT_EQ(Mode(Trusted() + "/irc.example.org_6697.pem"), 0600u);
}

// ---- certificates from real TLS servers

// Runs a command of the tunnel tests' library in bash; true when it succeeded.
bool RunLibrary(const QString& Command) {
  QProcess bash;
  bash.start("bash", {"-c", ". \"$0/tunnel_lib.sh\" && " + Command, kTunnelTests});
  return bash.waitForFinished(60000) && bash.exitStatus() == QProcess::NormalExit &&
         bash.exitCode() == 0;
}

QByteArray ReadFile(const QString& Path) {
  QFile file(Path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Polls the event loop until Done() or Seconds pass.
template <typename TDone>
bool WaitFor(TDone Done, int Seconds = 20) {
  QElapsedTimer clock;
  clock.start();
  while (!Done()) {
    if (clock.elapsed() > Seconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

// A throwaway CA, a server certificate it signed, and the tunnel tests' TLS
// IRC server presenting it on a free port.
class PeerCertificateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = new QTemporaryDir;
    const QString d = Dir->path();
    ASSERT_TRUE(RunLibrary("tunnel_make_test_ca '" + d + "' && tunnel_make_server_cert '" + d +
                           "' localhost 'DNS:localhost,IP:127.0.0.1'"));
    Server = new QProcess;
    Server->setProcessChannelMode(QProcess::MergedChannels);
    Server->start("python3", {"-u", kTunnelTests + "/irc_tls_server.py", "--cert", d + "/localhost.pem",
                              "--key", d + "/localhost.key", "--port-file", d + "/port"});
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(d + "/port").isEmpty(); }));
    Port = static_cast<quint16>(ReadFile(d + "/port").trimmed().toUInt());
  }
  static void TearDownTestSuite() {
    if (Server) {
      Server->kill();
      Server->waitForFinished();
    }
    delete Server;
    delete Dir;
  }

  struct TResult {
    bool Done = false;
    std::optional<TCertificateInfo> Certificate;
    QString Error;
  };
  static TResult Fetch(const QString& Host, quint16 Port, int TimeoutMs = 15000) {
    TResult result;
    TCertificateFetch fetch(Host, Port, TimeoutMs,
                            [&](std::optional<TCertificateInfo> Certificate, QString Error) {
                              result = {true, std::move(Certificate), Error};
                            });
    EXPECT_TRUE(WaitFor([&] { return result.Done; }));
    return result;
  }
  // The SHA-256 fingerprint as openssl prints it.
  static QString OpensslFingerprint(const QString& Pem) {
    QProcess openssl;
    openssl.start("openssl", {"x509", "-noout", "-fingerprint", "-sha256", "-in", Pem});
    openssl.waitForFinished();
    return QString::fromLatin1(openssl.readAllStandardOutput()).trimmed().section('=', 1);
  }

  static QTemporaryDir* Dir;
  static QProcess* Server;
  static quint16 Port;
};
QTemporaryDir* PeerCertificateTest::Dir = nullptr;
QProcess* PeerCertificateTest::Server = nullptr;
quint16 PeerCertificateTest::Port = 0;

TEST_F(PeerCertificateTest, ReadsTheUntrustedCertificateWithoutSendingData) {
  const TResult result = Fetch("localhost", Port);
  ASSERT_TRUE(result.Certificate) << result.Error.toStdString();
  const TCertificateInfo& info = *result.Certificate;
  EXPECT_EQ(info.Subject, "CN=localhost");
  EXPECT_EQ(info.Issuer, "CN=Vantrelix Test CA");
  EXPECT_EQ(info.Sha256, OpensslFingerprint(Dir->path() + "/localhost.pem"));
  EXPECT_EQ(info.Sha256.size(), 32 * 3 - 1);
  EXPECT_FALSE(info.IsCa);
  EXPECT_FALSE(info.SelfSigned);
  EXPECT_TRUE(info.ValidFrom.endsWith(" UTC"));
  EXPECT_LT(info.ValidFrom, info.ValidUntil);
  // The stored text is the server's certificate itself.
  EXPECT_EQ(QByteArray::fromStdString(info.Pem).trimmed(), ReadFile(Dir->path() + "/localhost.pem").trimmed());
  // The server saw the handshake, with the host as its name, then the end
  // of the connection and never a byte of data.
  QByteArray log;
  ASSERT_TRUE(WaitFor([&] {
    log += Server->readAll();
    return log.contains("closed") || log.contains("tls-error");
  })) << log.toStdString();
  EXPECT_TRUE(log.contains("connection sni=localhost")) << log.toStdString();
  EXPECT_FALSE(log.contains("data ")) << log.toStdString();
}

TEST_F(PeerCertificateTest, TellsWhyThereIsNoCertificate) {
  // A closed port.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 closed_port = closed.serverPort();
  closed.close();
  TResult refused = Fetch("127.0.0.1", closed_port);
  EXPECT_FALSE(refused.Certificate);
  EXPECT_FALSE(refused.Error.isEmpty());

  // A server that takes the connection and never answers the handshake.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  QElapsedTimer clock;
  clock.start();
  TResult timed_out = Fetch("127.0.0.1", silent.serverPort(), 300);
  EXPECT_FALSE(timed_out.Certificate);
  EXPECT_TRUE(timed_out.Error.contains("no TLS answer")) << timed_out.Error.toStdString();
  EXPECT_GE(clock.elapsed(), 300);
}

TEST_F(PeerCertificateTest, AFetchDestroyedEarlyCallsNothing) {
  bool called = false;
  {
    TCertificateFetch fetch("localhost", Port, 15000, [&](auto, QString) { called = true; });
    QCoreApplication::processEvents();
  }
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(called);
}

TEST_F(PeerCertificateTest, DescribesPemFiles) {
  const std::optional<TCertificateInfo> ca = DescribePem(ReadFile(Dir->path() + "/ca.pem").toStdString());
  ASSERT_TRUE(ca);
  EXPECT_TRUE(ca->IsCa);
  EXPECT_TRUE(ca->SelfSigned);
  EXPECT_EQ(ca->Subject, "CN=Vantrelix Test CA");
  EXPECT_EQ(ca->Sha256, OpensslFingerprint(Dir->path() + "/ca.pem"));
  EXPECT_FALSE(DescribePem("not a certificate\n"));
  EXPECT_FALSE(DescribePem(""));
  EXPECT_FALSE(DescribePem("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"));
}

// ---- the dialog

class TrustDialogTest : public PeerCertificateTest {
 protected:
  std::string Folder() const { return FSettings.path().toStdString(); }
  // A dialog for localhost at the test server, its certificate read.
  std::unique_ptr<TTrustDialog> Loaded() {
    auto dialog = std::make_unique<TTrustDialog>("localhost", std::to_string(Port), Folder());
    dialog->show();  // before the certificate is there, as the program shows it
    EXPECT_TRUE(WaitFor([&] { return dialog->Certificate() || dialog->Status().startsWith("The certificate cannot"); }))
        << dialog->Status().toStdString();
    return dialog;
  }
  QTemporaryDir FSettings;
};

TEST_F(TrustDialogTest, ShowsTheCertificateAndTrustsItForThatServer) {
  std::unique_ptr<TTrustDialog> dialog = Loaded();
  ASSERT_TRUE(dialog->Certificate()) << dialog->Status().toStdString();
  const QString fingerprint = OpensslFingerprint(Dir->path() + "/localhost.pem");
  const QString shown = dialog->windowTitle();
  EXPECT_TRUE(shown.contains("localhost:" + QString::number(Port)));
  // Every label the user reads, fingerprint included (in two lines).
  QStringList texts;
  for (QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
  const QString all = texts.join("\n");
  EXPECT_TRUE(all.contains("CN=localhost")) << all.toStdString();
  EXPECT_TRUE(all.contains("CN=Vantrelix Test CA")) << all.toStdString();
  EXPECT_TRUE(all.contains(dialog->Certificate()->ValidUntil)) << all.toStdString();
  EXPECT_TRUE(QString(all).replace("\n", ":").contains(fingerprint)) << all.toStdString();
  EXPECT_TRUE(dialog->Status().contains("Only this very certificate")) << dialog->Status().toStdString();
  EXPECT_TRUE(dialog->Warning().isEmpty());
  // The window grew with the texts: no label is cut (the fingerprint takes two lines).
  QCoreApplication::processEvents();
  for (QLabel* label : dialog->findChildren<QLabel*>())
    EXPECT_GE(label->height(),
              label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height())
        << label->text().toStdString();
  EXPECT_TRUE(dialog->TrustButton()->isEnabled());
  EXPECT_TRUE(dialog->CancelButton()->isDefault());  // Enter refuses

  dialog->TrustButton()->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  const std::optional<std::string> stored = TTrustStore(Folder()).Load("localhost", std::to_string(Port));
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, dialog->Certificate()->Pem);
  // Nothing for another port or name of the same server.
  EXPECT_FALSE(TTrustStore(Folder()).Pinned("localhost", std::to_string(Port + 1)));
  EXPECT_FALSE(TTrustStore(Folder()).Pinned("127.0.0.1", std::to_string(Port)));
}

// What the server chose (subject, issuer) and the status texts are shown as
// plain text, never as markup; only the dialog's own first line is rich.
TEST_F(TrustDialogTest, ThePeersTextsAreNeverReadAsMarkup) {
  std::unique_ptr<TTrustDialog> dialog = Loaded();
  ASSERT_TRUE(dialog->Certificate());
  int rich = 0;
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    // The form's own row names ("Issued to:") are labels for a field.
    if (label->textFormat() == Qt::PlainText || label->buddy()) continue;
    ++rich;
    EXPECT_TRUE(label->text().startsWith("The server <b>")) << label->text().toStdString();
  }
  EXPECT_LE(rich, 1);
}

TEST_F(TrustDialogTest, CancelTrustsNothing) {
  std::unique_ptr<TTrustDialog> dialog = Loaded();
  ASSERT_TRUE(dialog->Certificate());
  dialog->CancelButton()->click();
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(std::filesystem::exists(Folder() + "/trusted"));
}

TEST_F(TrustDialogTest, WarnsWhenTheCertificateChanged) {
  TTrustStore(Folder()).Save("localhost", std::to_string(Port), ReadFile(Dir->path() + "/ca.pem").toStdString());
  std::unique_ptr<TTrustDialog> dialog = Loaded();
  ASSERT_TRUE(dialog->Certificate());
  EXPECT_TRUE(dialog->Warning().startsWith("This is NOT the certificate you trusted for localhost:"))
      << dialog->Warning().toStdString();
  EXPECT_TRUE(dialog->Warning().contains("intercepting"));
  QStringList texts;
  for (QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.join("\n").replace("\n", ":").contains(OpensslFingerprint(Dir->path() + "/ca.pem")));
  dialog->TrustButton()->click();  // trusted instead
  EXPECT_EQ(TTrustStore(Folder()).Load("localhost", std::to_string(Port)), dialog->Certificate()->Pem);
}

TEST_F(TrustDialogTest, NothingToTrustWithoutACertificate) {
  // A server name that cannot have a pin: nothing is even read.
  TTrustDialog odd("../x", "6697", Folder());
  EXPECT_FALSE(odd.TrustButton()->isEnabled());
  EXPECT_TRUE(odd.Status().startsWith("No certificate can be trusted")) << odd.Status().toStdString();
  // A server that does not answer.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  TTrustDialog dialog("127.0.0.1", std::to_string(silent.serverPort()), Folder(), 300);
  ASSERT_TRUE(WaitFor([&] { return dialog.Status().startsWith("The certificate cannot be read"); }))
      << dialog.Status().toStdString();
  EXPECT_FALSE(dialog.TrustButton()->isEnabled());
  dialog.TrustIt();
  EXPECT_FALSE(std::filesystem::exists(Folder() + "/trusted"));
}

}  // namespace
