#include "app/TunnelLog.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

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

}  // namespace

TTunnelLog::~TTunnelLog() {
  if (!FWaiting.empty() && !FPath.empty()) AppendToLogFile(FPath, FWaiting);
}

void TTunnelLog::SetSource(const std::string& Source) {
  FPrefix = Source.empty() ? std::string() : "[" + Printable(Source) + "] ";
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
    KeepTunnelLine(std::move(FPartial), done);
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
  KeepTunnelLine(std::move(FPartial), done);
  FPartial.clear();
  FPartialCut = false;
  Write(done);
  if (OnLine && !done.empty()) OnLine(done.front());
}

void TTunnelLog::Note(const std::string& Text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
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

void TTunnelLog::KeepTunnelLine(std::string Line, std::vector<std::string>& Done) {
  if (Drop && Drop(Line)) return;
  Keep(std::move(Line), Done);
}

void TTunnelLog::Write(const std::vector<std::string>& Lines) {
  if (FPath.empty() || Lines.empty()) return;
  std::string text = std::move(FWaiting);
  FWaiting.clear();
  for (const std::string& line : Lines) text.append(FPrefix).append(line).append("\n");
  if (AppendToLogFile(FPath, text) != TLogWrite::Busy) return;
  // The next write takes them along; past the bound the oldest lines go.
  if (text.size() > MaxWaiting) {
    const std::size_t lineStart = text.find('\n', text.size() - MaxWaiting);
    text.erase(0, lineStart == std::string::npos ? text.size() : lineStart + 1);
  }
  FWaiting = std::move(text);
}
