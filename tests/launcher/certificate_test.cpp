// What a trusted/HOST_PORT.pem file's first certificate says of itself: a
// CA checks the server's chain, anything else is pinned, and a file whose
// first certificate cannot be read refuses the start.
#include "launcher/Certificate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/launcher/TestCertificates.h"

namespace {

using launcher::FirstCertificateKind;
using launcher::TCertificateKind;

std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
  for (std::size_t at = Text.find(From); at != std::string::npos; at = Text.find(From, at + To.size()))
    Text.replace(at, From.size(), To);
  return Text;
}

// The body cut after Keep characters, the END line kept.
std::string CutShort(const std::string& Pem, std::size_t Keep) {
  const std::size_t end = Pem.find("-----END");
  return Pem.substr(0, Keep) + "\n" + Pem.substr(end);
}

struct TKindCase {
  const char* Name;
  std::string Pem;
  std::optional<TCertificateKind> Kind;
};

// Named in test lists by the case's name, not its bytes.
void PrintTo(const TKindCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CertificateKind : public testing::TestWithParam<TKindCase> {};

TEST_P(CertificateKind, OfTheFirstCertificate) {
  EXPECT_EQ(FirstCertificateKind(GetParam().Pem), GetParam().Kind);
}

const std::string kKey =
    "-----BEGIN PRIVATE KEY-----\nMIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg\n-----END PRIVATE "
    "KEY-----\n";
constexpr auto kAuthority = TCertificateKind::Authority;
constexpr auto kOther = TCertificateKind::Other;

INSTANTIATE_TEST_SUITE_P(
    Files, CertificateKind,
    testing::Values(
        TKindCase{"Ca", kCaPem, kAuthority},
        TKindCase{"IntermediateCaNotCritical", kIntermediatePem, kAuthority},
        TKindCase{"OwnCertificateCaFalse", kOwnPem, kOther}, TKindCase{"NoExtensions", kBarePem, kOther},
        TKindCase{"TextAndKeyBeforeIt", "server cert\n" + kKey + kCaPem, kAuthority},
        TKindCase{"CrLfLines", Replaced(kCaPem, "\n", "\r\n"), kAuthority},
        TKindCase{"X509Label", Replaced(kCaPem, " CERTIFICATE-----", " X509 CERTIFICATE-----"), kAuthority},
        TKindCase{"FirstOfTwoDecides", std::string(kOwnPem) + kCaPem, kOther},
        TKindCase{"Empty", "", std::nullopt}, TKindCase{"NotPem", "not a certificate\n", std::nullopt},
        TKindCase{"KeyOnly", kKey, std::nullopt},
        TKindCase{"NoEndLine", Replaced(kCaPem, "-----END CERTIFICATE-----", ""), std::nullopt},
        TKindCase{"CutShort", CutShort(kCaPem, 200), std::nullopt},
        TKindCase{"NotBase64", Replaced(kCaPem, "MIIB", "MI*B"), std::nullopt},
        TKindCase{"NotACertificate", "-----BEGIN CERTIFICATE-----\nMAA=\n-----END CERTIFICATE-----\n",
                  std::nullopt}),
    [](const testing::TestParamInfo<TKindCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
