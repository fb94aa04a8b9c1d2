#pragma once
// The tunnel's messages: the bytes it writes are cut into lines, the last 200
// lines are kept in memory, and every line is appended to the log file, which
// is cut back to its newest half when it passes 1 MB. A log file that cannot
// be written costs only the file: the lines in memory and the program go on.
// A file that another process holds locked never makes the program wait:
// its lines wait in memory for the next write.
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// $XDG_STATE_HOME/vantrelix/tunnel.log, or ~/.local/state/vantrelix/tunnel.log
// when XDG_STATE_HOME is unset or not an absolute path; empty without a home.
std::string DefaultTunnelLogPath();

class TTunnelLog {
 public:
  static constexpr std::size_t KeptLines = 200;
  static constexpr std::size_t MaxFileSize = 1024 * 1024;
  // What a cut-back keeps of the file, at most.
  static constexpr std::size_t KeptFileSize = MaxFileSize / 2;
  // A longer line keeps its first LineLimit bytes.
  static constexpr std::size_t LineLimit = 4096;

  // Lines that wait for a locked file: at most this many bytes, the newest.
  static constexpr std::size_t MaxWaiting = 64 * 1024;

  // An empty Path keeps the lines in memory only.
  explicit TTunnelLog(std::string Path = {}) : FPath(std::move(Path)) {}
  // One last try for lines that still wait.
  ~TTunnelLog();
  TTunnelLog(const TTunnelLog&) = delete;
  TTunnelLog& operator=(const TTunnelLog&) = delete;
  const std::string& Path() const { return FPath; }
  void SetPath(std::string Path) { FPath = std::move(Path); }
  // Who writes: each line in the file starts with "[Source] ", so the lines
  // of two instances that share the file can be told apart. Empty: nothing.
  void SetSource(const std::string& Source);

  // Bytes as the tunnel wrote them; each line they complete is kept, appended
  // to the file (one write for all of them) and passed to OnLine.
  void Feed(std::string_view Bytes);
  // The tunnel has ended: a last line without its line end counts as a line.
  void Flush();
  // A line of the program's own ("vantrelix: tunnel started ..."), with the
  // local time in front; kept and appended like the tunnel's lines, not
  // passed to OnLine.
  void Note(const std::string& Text);

  // The last KeptLines lines, oldest first.
  const std::deque<std::string>& Recent() const { return FRecent; }
  // Bytes that wait for the file to be free.
  const std::string& Waiting() const { return FWaiting; }
  std::function<void(const std::string& Line)> OnLine;
  // Lines of the tunnel's that are neither kept nor written nor passed on.
  std::function<bool(const std::string& Line)> Drop;

 private:
  void Keep(std::string Line, std::vector<std::string>& Done);
  void KeepTunnelLine(std::string Line, std::vector<std::string>& Done);
  void Write(const std::vector<std::string>& Lines);

  std::string FPath;
  std::string FPrefix;          // "[Source] ", or empty
  std::string FWaiting;         // lines the file was busy for
  std::string FPartial;         // the line being read
  bool FPartialCut = false;     // the line being read passed LineLimit
  std::deque<std::string> FRecent;
};

enum class TLogWrite {
  Written,
  Busy,    // another process holds the file's lock: nothing was written
  Failed,  // the file cannot be written, or is refused
};

// Appends Text to the file at Path (created with mode 0600, its folder with
// 0700), and cuts the file back to the newest KeptFileSize bytes, from a line
// start, once it passes MaxFileSize. Instances that share the file take turns
// through a lock on it, which is never waited for. Neither the file nor its
// folder is reached through a link, and a file that is not a regular one of
// the user's with one name is refused.
TLogWrite AppendToLogFile(const std::string& Path, std::string_view Text,
                          std::size_t MaxFileSize = TTunnelLog::MaxFileSize,
                          std::size_t KeptFileSize = TTunnelLog::KeptFileSize);
