/*
 * Builds random INI test programs from a Chooser: a starting file, or none, plus a list of get,
 * set and outside-write calls. The Chooser draws either from a seeded generator or from a byte
 * buffer. RunDifferential plays each program against the real TIniEngine and the ReferenceIni
 * model side by side. It returns a text naming the first call where status, read value or the
 * file's bytes differ, or an empty string when all agree. Describe renders a program with Shown
 * escaping so that a failing case can be read back.
 */
#include "tests/ini/Differential.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "ini/ini.h"
#include "platform/file/FaultInjectingFile.h"
#include "tests/TempFolder.h"
#include "tests/ini/ReferenceIni.h"

// A zero bound gives 0; otherwise the modulo leans slightly toward small values.
uint32_t SeededChooser::Below(uint32_t bound) {
  return bound == 0 ? 0 : static_cast<uint32_t>(random_() % bound);
}

// Takes up to two bytes per draw, high byte first. For example, bytes 0x01 0x02 give 258, and
// Below(12) gives 6. Once the data runs out, n stays 0, so each later choice is 0 and generation
// always finishes.
uint32_t ByteChooser::Below(uint32_t bound) {
  uint32_t n = 0;
  for (int i = 0; i < 2 && used_ < size_; ++i) n = n << 8 | data_[used_++];
  return bound == 0 ? 0 : n % bound;
}

namespace {

// ---- Making programs ----

std::string Pick(Chooser& c, std::initializer_list<const char*> texts) {
  // texts must not be empty.
  return *(texts.begin() + c.Below(static_cast<uint32_t>(texts.size())));
}

// Keys that collide, differ in case, hold refused bytes, or sit at the
// match text's limit.
std::string MakeKey(Chooser& c) {
  switch (c.Below(12)) {
    // Lengths 254 and 255 straddle the limit by one byte.
    case 0: return std::string(254, 'k');
    case 1: return std::string(255, 'k');
    case 2: return Pick(c, {"", "K\r", "K\n", "K=x", "=", "Server1=evil"});
    case 3: return "\xC1rv\xEDz";  // accented letters match only themselves
    case 4: return std::string(1 + c.Below(40), 'x');
    default:
      return Pick(c, {"K", "k", "Kx", "K ", "Port", "PORT", "Server", "Server1", "Servers",
                      "Autostart", "A", "B", "[Main]", "[End]", "x"});
  }
}

char ValueByte(Chooser& c) {
  // Out of 20 draws, 1 gives any byte including NUL, CR and LF, and 1 gives '='. The rest come
  // from the 24-character alphabet; Below(24) never reaches the literal's terminating null.
  switch (c.Below(20)) {
    case 0: return static_cast<char>(c.Below(256));
    case 1: return '=';
    default: return "abcdefghij0123456789 .:*"[c.Below(24)];
  }
}

// From 0 to 600 bytes, more often short or near the 255 and 512 limits.
std::string MakeValue(Chooser& c, bool may_break_lines) {
  size_t length;
  // Cases 3 to 5 of 6 give 0 to 7 bytes; the others give 0 to 600, 250 to 259, or 505 to 516.
  switch (c.Below(6)) {
    case 0: length = c.Below(601); break;
    case 1: length = 250 + c.Below(10); break;
    case 2: length = 505 + c.Below(12); break;
    default: length = c.Below(8); break;
  }
  std::string value;
  for (size_t i = 0; i < length; ++i) value += ValueByte(c);
  // Inserts one CR or LF anywhere, the end included, so set calls also try values that would split
  // a line.
  if (may_break_lines && c.Below(8) == 0) value.insert(c.Below(value.size() + 1), 1, "\r\n"[c.Below(2)]);
  return value;
}

std::string LineEnd(Chooser& c, int style) {
  // Styles 0 to 2 fix one line end for the whole file; styles 3 and 4 pick per line, giving mixed
  // ends.
  const int kind = style < 3 ? style : static_cast<int>(c.Below(3));
  return kind == 0 ? "\r\n" : kind == 1 ? "\n" : "\r";
}

std::string MakeLine(Chooser& c) {
  switch (c.Below(10)) {
    case 0: return "[Main]";
    case 1: return "[End]";
    case 2: return "";
    case 3: return MakeValue(c, false);  // a line that is no key line
    default: return MakeKey(c) + "=" + MakeValue(c, false);
  }
}

// CR LF, LF-only, CR-only or mixed lines; sometimes plain garbage; from 0
// bytes to a few KB.
std::string MakeFile(Chooser& c) {
  std::string file;
  if (c.Below(12) == 0) {
    const size_t length = c.Below(1200);
    for (size_t i = 0; i < length; ++i) file += static_cast<char>(c.Below(256));
    return file;
  }
  const int style = static_cast<int>(c.Below(5));  // 0 CR LF, 1 LF, 2 CR, else mixed
  // Usually fewer than 10 lines; one time in four, up to 59.
  const size_t lines = c.Below(c.Below(4) == 0 ? 60 : 10);
  for (size_t i = 0; i < lines; ++i) file += MakeLine(c) + LineEnd(c, style);
  // Cuts 1 to 3 bytes, so the last line may lose its end or half of a CR LF. The modulo keeps the
  // cut inside the file: a 2-byte file with a draw of 2 loses 1 + 2 % 2 = 1 byte.
  if (!file.empty() && c.Below(6) == 0) file.resize(file.size() - 1 - c.Below(3) % file.size());
  return file;
}

IniCall MakeCall(Chooser& c, const std::string& file) {
  IniCall call;
  const uint32_t kind = c.Below(20);
  // Out of 20: 11 gets, 8 sets and 1 outside write.
  call.kind = kind < 11 ? IniCall::kGet : kind < 19 ? IniCall::kSet : IniCall::kOutside;
  if (call.kind == IniCall::kOutside) {
    // Half the outside writes append one line to the program's starting file, not to the file as
    // earlier calls left it; the other half replace it with a fresh file.
    call.value = c.Below(2) ? file + MakeLine(c) + "\r\n" : MakeFile(c);
    return call;
  }
  call.key = MakeKey(c);
  if (call.kind == IniCall::kSet) call.value = MakeValue(c, true);
  return call;
}

// ---- Running them ----

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the bytes as another program would, with a modification time of
// its own so that the change shows even within one clock tick.
void WriteOutside(const std::string& path, const std::string& bytes) {
  // Times start a year back and rise one second per write, so outside writes never share a time
  // and stay well before the real clock.
  static const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  static int64_t tick = 0;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  std::error_code ignored;  // a file the user may not write keeps its time
  std::filesystem::last_write_time(path, base + std::chrono::seconds(++tick), ignored);
}

// Printable ASCII passes through except the backslash. That and every other byte become \xHH, so a
// literal backslash can't be mistaken for an escape.
std::string Shown(const std::string& bytes) {
  std::string text;
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      text += ch;
    } else {
      static const char kHex[] = "0123456789abcdef";
      text += std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
    }
  }
  return text;
}

}  // namespace

// Prefers /dev/shm when it exists, a memory-backed folder on Linux, so that the many writes avoid
// the disk; otherwise the system temp folder is used.
std::string ScratchFolder(const std::string& prefix) {
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  return MakeTempFolder(prefix, base).string();
}

IniProgram MakeProgram(Chooser& c) {
  IniProgram program;
  // One program in 16 starts with no file, and one in 16 is read-only. writable matters only when
  // the file exists, since only then is the fault installed.
  program.exists = c.Below(16) != 0;
  program.writable = c.Below(16) != 0;
  if (program.exists) program.file = MakeFile(c);
  const size_t calls = 1 + c.Below(14);
  std::string file = program.file;
  for (size_t i = 0; i < calls; ++i) program.calls.push_back(MakeCall(c, file));
  return program;
}

std::string Describe(const IniProgram& p) {
  std::ostringstream out;
  out << (p.exists ? "file \"" + Shown(p.file) + "\"" : std::string("missing file"))
      << (p.writable ? "" : ", read-only") << "\n";
  for (const IniCall& call : p.calls) {
    if (call.kind == IniCall::kGet) out << "  get \"" << Shown(call.key) << "\"\n";
    if (call.kind == IniCall::kSet)
      out << "  set \"" << Shown(call.key) << "\" \"" << Shown(call.value) << "\"\n";
    if (call.kind == IniCall::kOutside) out << "  outside \"" << Shown(call.value) << "\"\n";
  }
  return out.str();
}

std::string RunDifferential(const IniProgram& program, const std::string& path) {
  std::filesystem::remove(path);
  if (program.exists) WriteOutside(path, program.file);

  auto faults = std::make_unique<platform::FaultInjectingFile>(
      platform::NewSystemFile());
  // Refusing write access at the open stands for a file the user may not write.
  if (program.exists && !program.writable) faults->FailAt(2, platform::kAccessDenied);
  TIniEngine engine(std::move(faults));
  ReferenceIni reference;

  // status and expected carry over between calls. An outside write sets neither, so it keeps the
  // last pair, which already matched.
  uint8_t status = 77;
  uint8_t expected = 77;
  engine.IniOpen(path, status);
  if (program.exists)
    reference.OpenExisting(program.file, program.writable, expected);
  else
    reference.OpenMissing(expected);
  if (status != expected) return "open: status " + std::to_string(status);

  int index = 0;
  for (const IniCall& call : program.calls) {
    const std::string where = "call " + std::to_string(index++) + ": ";
    // Both start as "unset", so sets and outside writes compare equal here. For a get, a side that
    // never assigns its result is caught.
    std::string value = "unset";
    std::string expected_value = "unset";
    try {
      switch (call.kind) {
        case IniCall::kGet:
          engine.IniRead(call.key, value, status);
          reference.Get(call.key, expected_value, expected);
          break;
        case IniCall::kSet:
          engine.IniWrite(call.key, call.value, status);
          reference.Set(call.key, call.value, expected);
          break;
        case IniCall::kOutside:
          WriteOutside(path, call.value);
          reference.ChangedOutside(call.value);
          break;
      }
    } catch (const std::exception& e) {
      return where + "raised " + e.what();
    }
    if (status != expected)
      return where + "status " + std::to_string(status) + ", expected " + std::to_string(expected);
    if (value != expected_value)
      return where + "value \"" + Shown(value) + "\", expected \"" + Shown(expected_value) + "\"";
    // The bytes on disk must equal the model's after every call, not just at the end, so the exact
    // layout of each write is checked.
    const std::string bytes = Read(path);
    if (bytes != reference.Bytes())
      return where + "file \"" + Shown(bytes) + "\", expected \"" + Shown(reference.Bytes()) + "\"";
  }
  return "";
}
