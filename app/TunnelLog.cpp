#include "app/TunnelLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

// One owned descriptor.
class TFd {
 public:
  explicit TFd(int Fd = -1) : FFd(Fd) {}
  ~TFd() {
    if (FFd >= 0) close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  void Reset(int Fd = -1) {
    if (FFd >= 0) close(FFd);
    FFd = Fd;
  }

 private:
  int FFd;
};

// Control bytes would garble a terminal that shows the log; a CR before the
// line end is dropped.
std::string Printable(std::string Line) {
  if (!Line.empty() && Line.back() == '\r') Line.pop_back();
  for (char& c : Line) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) c = '?';
  }
  return Line;
}

bool WriteAll(int Fd, std::string_view Text) {
  while (!Text.empty()) {
    const ssize_t n = write(Fd, Text.data(), Text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Creates the folders of Path that are missing, each private to the user.
bool MakeFolders(const std::string& Path) {
  for (std::size_t slash = Path.find('/', 1); slash != std::string::npos;
       slash = Path.find('/', slash + 1)) {
    const std::string folder = Path.substr(0, slash);
    struct stat st {};
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST &&
        !(stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      return false;
  }
  return true;
}

// The newest Keep bytes of the file from a line start go to a new file that
// replaces it, so a failure on the way leaves the old file whole.
void CutBack(int Fd, const std::string& Path, std::size_t Size, std::size_t Keep) {
  const off_t from = static_cast<off_t>(Size - Keep);
  std::string tail(Keep, '\0');
  ssize_t got;
  do got = pread(Fd, tail.data(), Keep, from);
  while (got < 0 && errno == EINTR);
  if (got <= 0) return;
  tail.resize(static_cast<std::size_t>(got));
  const std::size_t lineStart = tail.find('\n');
  if (lineStart == std::string::npos) return;
  const std::string temporary = Path + ".new";
  TFd out(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (out.Get() < 0) return;
  const bool written = WriteAll(out.Get(), std::string_view(tail).substr(lineStart + 1));
  out.Reset();
  if (!written || rename(temporary.c_str(), Path.c_str()) != 0) unlink(temporary.c_str());
}

}  // namespace

std::string DefaultTunnelLogPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/vantrelix/tunnel.log";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/state/vantrelix/tunnel.log";
  return {};
}

bool AppendToLogFile(const std::string& Path, std::string_view Text, std::size_t MaxFileSize,
                     std::size_t KeptFileSize) {
  if (Path.empty() || !MakeFolders(Path)) return false;
  TFd fd;
  // Another instance's cut-back may replace the file while this one waits
  // for the lock: the text then goes to the new file.
  for (int attempt = 0; attempt < 3; ++attempt) {
    fd.Reset(open(Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.Get() < 0) return false;
    while (flock(fd.Get(), LOCK_EX) != 0)
      if (errno != EINTR) return false;
    struct stat held {}, named {};
    if (fstat(fd.Get(), &held) != 0) return false;
    if (stat(Path.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev)
      break;
  }
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0) return false;
  // The log holds what the tunnel said about the user's servers: the user's alone.
  if ((st.st_mode & 07777) != 0600) fchmod(fd.Get(), 0600);
  const bool written = WriteAll(fd.Get(), Text);
  if (fstat(fd.Get(), &st) == 0 && static_cast<std::size_t>(st.st_size) > MaxFileSize) {
    // Read through a second descriptor: the first one is write-only.
    TFd reader(open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (reader.Get() >= 0)
      CutBack(reader.Get(), Path, static_cast<std::size_t>(st.st_size), KeptFileSize);
  }
  return written;
}

void TTunnelLog::Feed(std::string_view Bytes) {
  std::vector<std::string> done;
  while (!Bytes.empty()) {
    const std::size_t end = Bytes.find('\n');
    const std::string_view piece = Bytes.substr(0, end);
    if (!FPartialCut) {
      const std::size_t room = LineLimit - FPartial.size();
      FPartial.append(piece.substr(0, room));
      if (piece.size() > room) FPartialCut = true;
    }
    if (end == std::string_view::npos) break;
    Keep(std::move(FPartial), done);
    FPartial.clear();
    FPartialCut = false;
    Bytes.remove_prefix(end + 1);
  }
  Write(done);
  if (OnLine)
    for (const std::string& line : done) OnLine(line);
}

void TTunnelLog::Flush() {
  if (FPartial.empty()) return;
  std::vector<std::string> done;
  Keep(std::move(FPartial), done);
  FPartial.clear();
  FPartialCut = false;
  Write(done);
  if (OnLine) OnLine(done.front());
}

void TTunnelLog::Note(const std::string& Text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y.%m.%d %H:%M:%S", &local);
  std::vector<std::string> done;
  Keep(std::string(stamp) + " vantrelix: " + Text, done);
  Write(done);
}

void TTunnelLog::Keep(std::string Line, std::vector<std::string>& Done) {
  Line = Printable(std::move(Line));
  FRecent.push_back(Line);
  if (FRecent.size() > KeptLines) FRecent.pop_front();
  Done.push_back(std::move(Line));
}

void TTunnelLog::Write(const std::vector<std::string>& Lines) {
  if (FPath.empty() || Lines.empty()) return;
  std::string text;
  for (const std::string& line : Lines) text.append(line).append("\n");
  AppendToLogFile(FPath, text);
}
