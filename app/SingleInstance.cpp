#include "app/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// A folder of the user's own that nobody else can enter.
bool IsPrivateFolder(const std::string& Path) {
  struct stat st {};
  return lstat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

// Path as a private folder: made when missing, refused when it is anything else.
bool MakePrivateFolder(const std::string& Path) {
  if (mkdir(Path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return IsPrivateFolder(Path);
}

bool FitsSocketAddress(const std::string& Path) { return Path.size() < sizeof(sockaddr_un{}.sun_path); }

sockaddr_un SocketAddress(const std::string& Path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, Path.c_str(), Path.size() + 1);
  return address;
}

}  // namespace

std::string TSingleInstance::Key(const std::string& Folder) {
  char real[PATH_MAX];
  const std::string path = realpath(Folder.c_str(), real) ? std::string(real) : Folder;
  return QCryptographicHash::hash(QByteArray::fromStdString(path), QCryptographicHash::Sha256)
      .toHex()
      .left(32)
      .toStdString();
}

std::vector<std::string> TSingleInstance::DefaultSocketDirs() {
  std::vector<std::string> dirs;
  const auto add = [&dirs](const std::string& Dir) {
    if (MakePrivateFolder(Dir) && FitsSocketAddress(Dir + "/" + std::string(32, 'k') + ".socket"))
      dirs.push_back(Dir);
  };
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime)) add(std::string(runtime) + "/vantrelix");
  const char* tmp = std::getenv("TMPDIR");
  add(std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/vantrelix-" + std::to_string(geteuid()));
  return dirs;
}

std::string TSingleInstance::DefaultRuntimeDir() {
  const std::vector<std::string> dirs = DefaultSocketDirs();
  return dirs.empty() ? std::string() : dirs.front();
}

TSingleInstance::TSingleInstance(const std::string& Folder) : TSingleInstance(Folder, DefaultSocketDirs()) {}

TSingleInstance::TSingleInstance(const std::string& Folder, std::vector<std::string> SocketDirs,
                                 int TimeoutMs) {
  const std::string key = Key(Folder);
  for (const std::string& dir : SocketDirs)
    if (const std::string path = dir + "/" + key + ".socket"; FitsSocketAddress(path))
      FSocketPaths.push_back(path);
  // Read access is all a lock needs, so a folder the user may not write is
  // locked as well as any.
  FLock = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FLock < 0) {
    FWhy = std::strerror(errno);
    return;
  }
  // Until the first instance answers, or ends and leaves the lock to this one.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    if (TryLock()) {
      FRole = First;
      return;
    }
    if (errno != EWOULDBLOCK) {
      FWhy = std::strerror(errno);
      return;
    }
    if (AskFirst()) {
      FRole = Second;
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      FRole = SecondMute;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TSingleInstance::~TSingleInstance() {
  if (FNotifier) {
    FNotifier->setEnabled(false);
    delete FNotifier;
  }
  if (FServer >= 0) {
    close(FServer);
    unlink(FListenPath.c_str());
  }
  if (FLock >= 0) close(FLock);  // releases the lock
}

bool TSingleInstance::TryLock() {
  while (flock(FLock, LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR) return false;
  return true;
}

namespace {

// Connects to the first instance and waits for its "ok": it has taken the
// request, so this instance may end.
bool AskAt(const std::string& SocketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const sockaddr_un address = SocketAddress(SocketPath);
  bool answered = false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    pollfd p{fd, POLLIN, 0};
    char reply[3] = {};
    answered = poll(&p, 1, 2000) == 1 && read(fd, reply, 2) == 2 && std::memcmp(reply, "ok", 2) == 0;
  }
  close(fd);
  return answered;
}

}  // namespace

bool TSingleInstance::AskFirst() const {
  for (const std::string& path : FSocketPaths)
    if (AskAt(path)) return true;
  return false;
}

bool TSingleInstance::Listen(std::function<void()> OnShow) {
  if (FRole != First || FServer >= 0 || FSocketPaths.empty()) return false;
  FListenPath = FSocketPaths.front();
  FServer = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (FServer < 0) return false;
  // Holding the lock, this instance owns the name: a socket left there is
  // one that an ended instance could not remove.
  unlink(FListenPath.c_str());
  const sockaddr_un address = SocketAddress(FListenPath);
  if (bind(FServer, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(FServer, 8) != 0) {
    close(FServer);
    FServer = -1;
    return false;
  }
  FOnShow = std::move(OnShow);
  FNotifier = new QSocketNotifier(FServer, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(FNotifier, &QSocketNotifier::activated, FNotifier, [this] { Accept(); });
  return true;
}

void TSingleInstance::Accept() {
  for (;;) {
    const int client = accept4(FServer, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) {
      if (errno == EINTR) continue;
      return;  // none left (EAGAIN), or one that went away
    }
    // Two bytes fit any socket buffer: the write does not wait.
    const ssize_t ignored = send(client, "ok", 2, MSG_NOSIGNAL);
    (void)ignored;
    close(client);
    if (FOnShow) FOnShow();
  }
}
