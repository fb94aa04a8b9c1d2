#include "launcher/Certificate.h"

#include <array>
#include <cstdint>
#include <string>

namespace launcher {

namespace {

using std::string_view;

// ---- PEM: the base64 between the first certificate's BEGIN and END lines

constexpr string_view kBegin = "-----BEGIN ";
constexpr string_view kEnd = "-----END ";
constexpr std::array<string_view, 3> kLabels = {"CERTIFICATE-----", "X509 CERTIFICATE-----",
                                                "TRUSTED CERTIFICATE-----"};

bool IsCertificateLabel(string_view Rest) {
  while (!Rest.empty() && (Rest.back() == '\r' || Rest.back() == ' ' || Rest.back() == '\t'))
    Rest.remove_suffix(1);
  for (const string_view label : kLabels)
    if (Rest == label) return true;
  return false;
}

// The text between the first certificate BEGIN line and its END line.
std::optional<string_view> FirstBlockBody(string_view Pem) {
  std::size_t at = 0;
  while (at < Pem.size()) {
    std::size_t end = Pem.find('\n', at);
    if (end == string_view::npos) end = Pem.size();
    const string_view line = Pem.substr(at, end - at);
    at = end + 1;
    if (line.substr(0, kBegin.size()) != kBegin || !IsCertificateLabel(line.substr(kBegin.size()))) continue;
    const std::size_t close = Pem.find(kEnd, at);
    if (close == string_view::npos || (close > 0 && Pem[close - 1] != '\n')) return std::nullopt;
    return Pem.substr(at, close - at);
  }
  return std::nullopt;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Base64 with line breaks and blanks between; '=' only at the end.
std::optional<std::string> DecodeBase64(string_view Text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  bool padded = false;
  for (const char c : Text) {
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      padded = true;
      continue;
    }
    const int value = Base64Value(c);
    if (value < 0 || padded) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      out.push_back(static_cast<char>(bits >> 16));
      out.push_back(static_cast<char>(bits >> 8));
      out.push_back(static_cast<char>(bits));
      bits = 0;
      count = 0;
    }
  }
  if (count == 1) return std::nullopt;
  if (count == 2) out.push_back(static_cast<char>(bits >> 4));
  if (count == 3) {
    out.push_back(static_cast<char>(bits >> 10));
    out.push_back(static_cast<char>(bits >> 2));
  }
  return out;
}

// ---- DER: one element at a time

struct TElement {
  unsigned char Tag = 0;
  string_view Value;
};

// Takes the next element off the front of Der; none when it is cut short or
// its length is not in DER's definite form.
std::optional<TElement> Next(string_view& Der) {
  if (Der.size() < 2) return std::nullopt;
  TElement element;
  element.Tag = static_cast<unsigned char>(Der[0]);
  std::size_t length = static_cast<unsigned char>(Der[1]);
  std::size_t header = 2;
  if (length & 0x80) {
    const std::size_t bytes = length & 0x7f;
    if (bytes == 0 || bytes > 4 || Der.size() < 2 + bytes) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < bytes; ++i) length = (length << 8) | static_cast<unsigned char>(Der[2 + i]);
    header += bytes;
  }
  if (Der.size() - header < length) return std::nullopt;
  element.Value = Der.substr(header, length);
  Der.remove_prefix(header + length);
  return element;
}

std::optional<TElement> NextTagged(string_view& Der, unsigned char Tag) {
  std::optional<TElement> element = Next(Der);
  if (!element || element->Tag != Tag) return std::nullopt;
  return element;
}

constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kBoolean = 0x01;
constexpr unsigned char kOid = 0x06;
constexpr unsigned char kOctets = 0x04;
constexpr unsigned char kBits = 0x03;
constexpr unsigned char kExtensionsTag = 0xa3;             // [3] EXPLICIT in TBSCertificate
constexpr string_view kBasicConstraints = "\x55\x1d\x13";  // 2.5.29.19

// BasicConstraints ::= SEQUENCE { cA BOOLEAN DEFAULT FALSE, pathLen INTEGER OPTIONAL }
std::optional<TCertificateKind> KindOfConstraints(string_view Der) {
  const std::optional<TElement> constraints = NextTagged(Der, kSequence);
  if (!constraints) return std::nullopt;
  string_view fields = constraints->Value;
  if (fields.empty() || static_cast<unsigned char>(fields[0]) != kBoolean) return TCertificateKind::Other;
  const std::optional<TElement> ca = Next(fields);
  if (!ca || ca->Value.size() != 1) return std::nullopt;
  return ca->Value[0] != 0 ? TCertificateKind::Authority : TCertificateKind::Other;
}

// Extension ::= SEQUENCE { extnID OID, critical BOOLEAN DEFAULT FALSE, extnValue OCTET STRING }
std::optional<TCertificateKind> KindOfExtensions(string_view Der) {
  const std::optional<TElement> list = NextTagged(Der, kSequence);
  if (!list) return std::nullopt;
  string_view extensions = list->Value;
  while (!extensions.empty()) {
    const std::optional<TElement> extension = NextTagged(extensions, kSequence);
    if (!extension) return std::nullopt;
    string_view fields = extension->Value;
    const std::optional<TElement> id = NextTagged(fields, kOid);
    if (!id) return std::nullopt;
    if (id->Value != kBasicConstraints) continue;
    if (!fields.empty() && static_cast<unsigned char>(fields[0]) == kBoolean && !Next(fields))
      return std::nullopt;
    const std::optional<TElement> value = NextTagged(fields, kOctets);
    if (!value) return std::nullopt;
    return KindOfConstraints(value->Value);
  }
  return TCertificateKind::Other;
}

// Certificate ::= SEQUENCE { tbsCertificate SEQUENCE, signatureAlgorithm SEQUENCE, signature BIT STRING }
std::optional<TCertificateKind> KindOfCertificate(string_view Der) {
  const std::optional<TElement> certificate = NextTagged(Der, kSequence);
  if (!certificate) return std::nullopt;
  string_view parts = certificate->Value;
  const std::optional<TElement> tbs = NextTagged(parts, kSequence);
  if (!tbs || !NextTagged(parts, kSequence) || !NextTagged(parts, kBits) || !parts.empty())
    return std::nullopt;
  // The extensions come last in the TBSCertificate; what comes before is
  // skipped element by element.
  string_view fields = tbs->Value;
  while (!fields.empty()) {
    const std::optional<TElement> field = Next(fields);
    if (!field) return std::nullopt;
    if (field->Tag == kExtensionsTag) return KindOfExtensions(field->Value);
  }
  return TCertificateKind::Other;
}

}  // namespace

std::optional<TCertificateKind> FirstCertificateKind(string_view Pem) {
  const std::optional<string_view> body = FirstBlockBody(Pem);
  if (!body) return std::nullopt;
  const std::optional<std::string> der = DecodeBase64(*body);
  if (!der) return std::nullopt;
  return KindOfCertificate(*der);
}

}  // namespace launcher
