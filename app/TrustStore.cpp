#include "app/TrustStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/UniqueFd.h"

namespace {

using platform::UniqueFd;
using platform::WriteAll;

[[noreturn]] void Fail(const std::string& What, int Error) {
  throw std::runtime_error(What + ": " + std::strerror(Error));
}

// The trusted folder, private to the user, opened without following a link.
UniqueFd OpenTrustedFolder(const std::string& Folder) {
  const std::string path = Folder + "/" + std::string(kTrustedFolder);
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) Fail("cannot create " + path, errno);
  UniqueFd dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.Get() < 0) Fail("cannot open " + path, errno);
  // A folder made earlier, or by hand, may be open to others.
  if (fchmod(dir.Get(), 0700) != 0) Fail("cannot make " + path + " private", errno);
  return dir;
}

}  // namespace

std::optional<std::string> TTrustStore::Load(std::string_view Host, std::string_view Port) const {
  const std::optional<std::string> path = PinPath(Host, Port);
  if (!path) return std::nullopt;
  UniqueFd fd(open(path->c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    // A certificate file is a few kilobytes; anything huge is not one.
    if (text.size() > (1u << 20)) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

void TTrustStore::Save(std::string_view Host, std::string_view Port, const std::string& Pem) const {
  const std::optional<std::string> name = PinFileName(Host, Port);
  if (!name) throw std::runtime_error("no certificate can be trusted for the server \"" +
                                      std::string(Host) + "\" port \"" + std::string(Port) + "\"");
  const UniqueFd dir = OpenTrustedFolder(FFolder);
  // Written beside its place and renamed over it: the tunnel never reads
  // half a certificate, and a failed write leaves the old one.
  const std::string temporary = "." + *name + ".new";
  unlinkat(dir.Get(), temporary.c_str(), 0);
  {
    UniqueFd out(openat(dir.Get(), temporary.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.Get() < 0) Fail("cannot write the trusted certificate " + *name, errno);
    if (fchmod(out.Get(), 0600) != 0 || !WriteAll(out.Get(), Pem) || fsync(out.Get()) != 0) {
      const int error = errno;
      unlinkat(dir.Get(), temporary.c_str(), 0);
      Fail("cannot write the trusted certificate " + *name, error);
    }
  }
  if (renameat(dir.Get(), temporary.c_str(), dir.Get(), name->c_str()) != 0) {
    const int error = errno;
    unlinkat(dir.Get(), temporary.c_str(), 0);
    Fail("cannot store the trusted certificate " + *name, error);
  }
}
