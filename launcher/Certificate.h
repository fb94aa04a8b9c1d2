#pragma once
// What the first certificate of a PEM file says of itself: whether it is a
// CA (basicConstraints cA TRUE). Read here rather than by a program run for
// it, so no program has to be looked for.
#include <optional>
#include <string_view>

namespace launcher {

enum class TCertificateKind {
  Authority,  // basicConstraints with cA TRUE
  Other,      // anything else: the server's own certificate, usually
};

// The kind of the first CERTIFICATE (or X509 CERTIFICATE, or TRUSTED
// CERTIFICATE) block of Pem; none when there is no such block or its
// contents are no certificate.
std::optional<TCertificateKind> FirstCertificateKind(std::string_view Pem);

}  // namespace launcher
