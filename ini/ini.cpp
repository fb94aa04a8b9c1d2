#include "ini/ini.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "ini/LineStart.h"
#include "platform/file/File.h"

namespace {

constexpr uint8_t kCR = 13;
constexpr uint8_t kLF = 10;

using ini::AsciiUpCase;

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

// A key holding "=" would make a line that answers for a shorter key.
bool UnfitKey(const std::string& key) {
  return HasLineBreak(key) || key.find('=') != std::string::npos;
}

std::string KeyLine(const std::string& key, const std::string& value) {
  return key + "=" + value + "\r\n";
}

std::string NewFileText(const std::string& key, const std::string& value) {
  return "[Main]\r\n" + KeyLine(key, value) + "[End]\r\n";
}

uint8_t LowByte(int32_t code) { return static_cast<uint8_t>(code & 0xFF); }

// ---- The journal's layout ----
// "Vantrel journal\n", then the file's old size, the offset the copy was
// taken from, the copy's length and a checksum of those three and the copy,
// each 8 bytes with the low byte first; then the copy itself. The header is
// written last, so a journal cut short by a crash never reads as whole.
constexpr char kJournalMagic[] = "Vantrel journal\n";
constexpr int32_t kMagicLength = 16;
constexpr int32_t kJournalHeader = TIniEngine::kJournalHeader;
static_assert(kJournalHeader == kMagicLength + 4 * 8);

void PutNumber(uint8_t* at, uint64_t number) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(number >> (8 * i));
}

uint64_t GetNumber(const uint8_t* at) {
  uint64_t number = 0;
  for (int i = 7; i >= 0; --i) number = number << 8 | at[i];
  return number;
}

// FNV-1a, 64 bits: cheap, and any torn or stale byte changes it.
class Checksum {
 public:
  void Add(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) hash_ = (hash_ ^ bytes[i]) * 0x100000001b3ULL;
  }
  uint64_t Value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// The checksum covers the three numbers as well as the copy.
Checksum HeaderChecksum(const uint8_t* numbers) {
  Checksum sum;
  sum.Add(numbers, 3 * 8);
  return sum;
}

}  // namespace

void ShortText::Assign(const std::string& text) {
  Clear();
  for (char c : text) Append(static_cast<uint8_t>(c));
}

TIniEngine::TIniEngine() : TIniEngine(platform::NewSystemFile()) {}

TIniEngine::TIniEngine(std::unique_ptr<platform::File> file) : IniFile(std::move(file)) {}

// ---- Opening ----

void TIniEngine::IniOpen(const std::string& name, uint8_t& status) {
  if (IniIsOpen) {
    status = kIniAlreadyOpen;
    return;
  }
  IniFile->Bind(name);
  IniFile->OpenExisting();
  OpenResult = IniFile->TakeError();
  // Write access refused, by the file's rights or by another program that
  // holds it open: the keys may still be read.
  if (OpenResult == platform::kAccessDenied || OpenResult == platform::kSharingViolation)
    OpenForReading();
  status = kIniOk;
  FilePos = 0;
  if (OpenResult == 0) {
    IniIsOpen = true;
    BufPos = kBlock + 1;  // used up: the first byte read is the file's first byte
    BufCount = kBlock;
    if (!ReadOnly) OpenJournal(name);
    RememberFile();
    return;
  }
  status = kIniOpenFailed;
  if (OpenResult == platform::kFileNotFound) {
    IniFile->Create();
    WriteResult = IniFile->TakeError();
    if (WriteResult == 0) {
      IniIsOpen = true;
      status = kIniOk;
      BufPos = kBlock + 1;
      BufCount = kBlock;
      OpenJournal(name);
      RememberFile();
    } else if (WriteResult == platform::kFileNotFound) {
      status = platform::kPathNotFound;  // the folder is missing; 2 would read as a full disk
    } else {
      status = LowByte(WriteResult);
    }
  }
  switch (OpenResult) {
    case platform::kPathNotFound:
    case platform::kTooManyOpenFiles:
    case platform::kAccessDenied: status = static_cast<uint8_t>(OpenResult); break;
    case platform::kInvalidInput: status = 6; break;
    case platform::kDiskFull: status = 2; break;
    default: break;  // 2 keeps what creating gave, the rest 255
  }
}

// Write access was refused: a file that may be read still gives its keys.
void TIniEngine::OpenForReading() {
  IniFile->OpenReadOnly();
  if (IniFile->TakeError() != 0) return;
  ReadOnly = true;
  OpenResult = 0;
}

// ---- Another program's changes ----

// Positions taken from the file before another program changed it would be
// stale: reading starts again at the file's first byte, as after a write.
void TIniEngine::NoticeOutsideChange() {
  if (IniIsOpen && !(IniFile->Stamp() == LastSeen)) IniResetBuffer();
}

void TIniEngine::RememberFile() { LastSeen = IniFile->Stamp(); }

// ---- Reading bytes ----

uint8_t TIniEngine::IniNextChar() {
  if (BufCount < BufPos) Refill();
  uint8_t byte = BufCount > 0 ? ReadBuf[BufPos - 1] : 0;  // an empty file reads as zeros
  ++BufPos;
  ++ScanCount;
  ++FilePos;
  return byte;
}

// The end test is the block read itself: a read that gives nothing was at the
// end, and the file goes on at its first byte. (A separate test would cost a
// system call per block.)
void TIniEngine::Refill() {
  BufPos = 1;
  if (!RestartPending) {
    BufCount = IniFile->ReadBlock(ReadBuf.data(), kBlock);
    Raise();
    if (BufCount > 0) return;
  }
  IniFile->SetPosition(0);
  Raise();
  RestartPending = false;
  FilePos = 0;
  Wrapped = true;
  BufCount = IniFile->ReadBlock(ReadBuf.data(), kBlock);
  Raise();
}

// After a write no byte of the buffer is used again: the next byte read is
// the file's first. Failures here stay pending for the next step to report.
void TIniEngine::IniResetBuffer() {
  BufCount = 1;
  BufPos = 2;
  IniFile->SetPosition(IniFile->Size());
  ScanCount = 0;
}

// A raised failure may leave the file's position anywhere; reading starts
// over at the file's first byte.
void TIniEngine::RestartAtFileStart() {
  BufCount = 0;
  BufPos = 1;
  RestartPending = true;
}

// Gives the byte just read back: the next read returns it again. Right after
// a read BufPos is at least 2, and a byte given back after a wrap puts
// FilePos back to 0.
void TIniEngine::Unread() {
  --BufPos;
  --ScanCount;
  --FilePos;
}

// The value's next byte into CurChar; false at the CR that ends the value
// (consumed), at an LF (left for the scan to read as the next line's start),
// or at the end of the file: a value that no line end closes stops there
// rather than running on through the wrap into the file's first line.
bool TIniEngine::NextValueByte() {
  Wrapped = false;
  CurChar = IniNextChar();
  if (Wrapped || CurChar == kLF) {
    Unread();
    return false;
  }
  return CurChar != kCR;
}

// ---- Looking a key up ----

// Scans from the current read position, one byte a step, for a line that
// begins with the key and "=". True with the read position at the value's
// first byte. Without a match the scan ends with the first step after which
// it has read the file's size plus 2 bytes, so it has gone once round the
// whole cycle; a step once begun (a match attempt) is finished, so the count
// may end up past that.
bool TIniEngine::ScanForKey(const std::string& key, int32_t size) {
  ScanCount = 0;
  MatchLen = static_cast<int32_t>(key.size()) + 1;
  SearchText = key + "=";
  KeyHead = MatchLen > ShortText::kMax ? -1 : AsciiUpCase(static_cast<uint8_t>(SearchText[0]));
  Found = false;
  const int64_t scan_limit = int64_t{size} + 2;
  for (;;) {  // a step may begin here: the count is below the limit
    SkipNonLineFeeds(scan_limit);
    if (ScanCount >= scan_limit) return false;
    CurChar = IniNextChar();
    if (CurChar == kLF && !CannotMatchHere(scan_limit) && MatchAttempt()) return Found = true;
    if (ScanCount >= scan_limit) return false;
  }
}

// True when the match attempt that would begin here must fail and cannot
// reach the scan's end. Such an attempt stops before the next LF, and the
// steps after it read up to that LF, so leaving it out and skipping to the
// LF reads, counts and ends exactly the same.
inline bool TIniEngine::CannotMatchHere(int64_t scan_limit) const {
  if (BufCount < BufPos || ScanCount + MatchLen >= scan_limit) return false;
  return AsciiUpCase(ReadBuf[BufPos - 1]) != KeyHead;
}

// A step that reads anything but an LF does nothing more, and neither does
// one whose LF begins a line that cannot hold the key (CannotMatchHere). The
// run of such steps left in the buffer is taken in one go: as many as may
// still begin, and never past the buffer's filled part. The LF of a line that
// may hold the key is left for the caller's step, and so is the first LF
// whose match attempt could reach the scan's end.
void TIniEngine::SkipNonLineFeeds(int64_t scan_limit) {
  if (BufPos > BufCount || ScanCount >= scan_limit) return;
  const int64_t room = std::min<int64_t>(BufCount - BufPos + 1, scan_limit - ScanCount);
  const uint8_t* from = ReadBuf.data() + (BufPos - 1);
  const auto filled = static_cast<size_t>(BufCount - BufPos + 1);
  auto at = static_cast<int64_t>(ini::FindLineStart(from, static_cast<size_t>(room), filled, KeyHead));
  // From this index on, an LF's attempt would end at or past the scan's end.
  const int64_t near_end = std::max<int64_t>(scan_limit - MatchLen - ScanCount - 1, 0);
  if (near_end < at) {
    const void* lf = std::memchr(from + near_end, kLF, static_cast<size_t>(at - near_end));
    if (lf) at = static_cast<const uint8_t*>(lf) - from;
  }
  BufPos += static_cast<int32_t>(at);
  ScanCount += static_cast<int32_t>(at);
  FilePos += static_cast<int32_t>(at);
}

// After an LF: reads up to MatchLen bytes, stopping early after a CR or
// before an LF (which the scan then reads as the next line's start); a match
// needs all MatchLen of them to be the key and "=". Other bytes read here are
// not looked at again for an LF. The match text holds at most 255 bytes, so
// a key of 255 bytes or more never matches.
bool TIniEngine::MatchAttempt() {
  if (BufCount - BufPos + 1 >= MatchLen) return MatchInBuffer();
  bool same = MatchLen <= ShortText::kMax;
  for (int32_t i = 0; i < MatchLen; ++i) {
    CurChar = IniNextChar();
    if (CurChar == kLF) {
      Unread();
      return false;
    }
    if (CurChar == kCR) return false;
    same = same && AsciiUpCase(CurChar) == AsciiUpCase(static_cast<uint8_t>(SearchText[i]));
  }
  return same;
}

// The match attempt when all its bytes are in the buffer: the same reads,
// taken straight from the buffer rather than one call a byte.
bool TIniEngine::MatchInBuffer() {
  const uint8_t* from = ReadBuf.data() + (BufPos - 1);
  bool same = MatchLen <= ShortText::kMax;
  int32_t taken = 0;
  while (taken < MatchLen) {
    const uint8_t byte = from[taken];
    if (byte == kLF) break;  // left for the scan
    CurChar = byte;
    ++taken;
    if (byte == kCR) {
      same = false;
      break;
    }
    same = same && AsciiUpCase(byte) == AsciiUpCase(static_cast<uint8_t>(SearchText[taken - 1]));
  }
  BufPos += taken;
  ScanCount += taken;
  FilePos += taken;
  return same && taken == MatchLen;
}

void TIniEngine::IniRead(const std::string& key, std::string& value, uint8_t& status) {
  try {
    NoticeOutsideChange();
    Read(key, value, status);
  } catch (...) {
    RestartAtFileStart();
    RememberFile();
    throw;
  }
  RememberFile();
}

void TIniEngine::Read(const std::string& key, std::string& value, uint8_t& status) {
  const auto no_keys = [&] {
    status = kIniNoKeys;
    value.clear();
  };
  if (!IniIsOpen) return no_keys();
  const int32_t size = IniFile->Size();
  Raise();
  if (size < 10) return no_keys();
  if (ScanForKey(key, size)) {
    ValueText.Clear();
    status = kIniOk;
    while (NextValueByte()) ValueText.Append(CurChar);
  } else {
    ValueText.Assign("Not found!");
    status = kIniNotFound;
  }
  value = ValueText.Str();
}

// ---- Writing ----

void TIniEngine::IniWrite(const std::string& key, const std::string& value, uint8_t& status) {
  try {
    NoticeOutsideChange();
    Write(key, value, status);
  } catch (...) {
    RollBack();  // the failure raised stays the one reported
    RestartAtFileStart();
    RememberFile();
    throw;
  }
  RememberFile();
}

void TIniEngine::Write(const std::string& key, const std::string& value, uint8_t& status) {
  if (!IniIsOpen) {
    status = kIniNotOpen;
    return;
  }
  if (key.empty()) {
    status = kIniEmptyKey;
    return;
  }
  // Written as they stand, such texts would cut the line and could add a key line.
  if (UnfitKey(key) || HasLineBreak(value)) {
    status = kIniLineBreak;
    return;
  }
  if (ReadOnly) {
    status = kIniReadOnly;
    return;
  }
  const int32_t size = IniFile->Size();
  Raise();
  if (ScanForKey(key, size)) {
    ReplaceValue(value, status);
    return;
  }
  if (size <= 0) {
    WriteNewFile(key, value, status);
    return;
  }
  const int32_t insert_at = FirstLineEnd(size);
  if (size > insert_at) {
    LineText = KeyLine(key, value);
    if (BeginJournal(insert_at, status) && IniSplice(LineText, insert_at, insert_at, status))
      EndJournal(status);
    else
      RollBack();
    IniResetBuffer();
    return;
  }
  // No line after the first: its bytes stay as the first line, and the key
  // line and "[End]" follow as in a new file.
  const bool ends_line = CurChar == kLF;
  LineText = (ends_line ? "" : "\r\n") + KeyLine(key, value) + "[End]\r\n";
  AppendText(LineText, size, status);
}

// The read position is at the value's first byte. Only the value's bytes
// change; the key stays as the file has it. A value of the same length is
// written over the old one alone, and an identical one not at all.
void TIniEngine::ReplaceValue(const std::string& value, uint8_t& status) {
  SpanStart = SpanEnd = FilePos;
  bool same = true;
  while (NextValueByte()) {
    const auto at = static_cast<size_t>(SpanEnd - SpanStart);
    same = same && at < value.size() && static_cast<uint8_t>(value[at]) == CurChar;
    ++SpanEnd;
  }
  const int32_t length = static_cast<int32_t>(value.size());
  if (SpanEnd - SpanStart == length && length > 0) {
    if (same)
      status = kIniOk;
    else
      WriteText(value, SpanStart, status);
    IniResetBuffer();
    return;
  }
  if (SpanEnd == SpanStart && length == 0) return;  // nothing to write
  const int32_t shrink = (SpanEnd - SpanStart) - length;
  if (!BeginJournal(SpanStart, status)) {
    IniResetBuffer();
    return;
  }
  // After a failed splice the tail was never moved, so nothing may be cut.
  if (!IniSplice(value, SpanStart, SpanEnd, status)) {
    RollBack();
    IniResetBuffer();
    return;
  }
  if (shrink > 0) {
    const int32_t size = IniFile->Size();
    Raise();
    IniFile->SetPosition(size - shrink);
    Raise();
    IniFile->Cut();
    Raise();
  }
  EndJournal(status);
  IniResetBuffer();
}

// The file is empty.
void TIniEngine::WriteNewFile(const std::string& key, const std::string& value,
                              uint8_t& status) {
  LineText = NewFileText(key, value);
  AppendText(LineText, 0, status);
}

// Writes the text at the file's end, at = its size, all or nothing: the
// room is reserved first, and a failed write cuts the file back.
void TIniEngine::AppendText(const std::string& text, int32_t at, uint8_t& status) {
  const auto length = static_cast<int32_t>(text.size());
  if (BeginJournal(at, status)) {
    if (ReserveOrRestore(at, at + length, status)) {
      IniFile->SetPosition(at);
      IniFile->WriteBlock(text.data(), length);
      WriteResult = IniFile->TakeError();
      status = LowByte(WriteResult);
      if (WriteResult != 0) {
        IniFile->SetPosition(at);
        IniFile->Cut();
        IniFile->TakeError();  // the write's failure is the one reported
      }
    }
    if (status == kIniOk)
      EndJournal(status);
    else
      RollBack();
  }
  IniResetBuffer();
}

// Makes room for a growing write before any byte moves, so that a full disk
// or a file size limit leaves the file as it was. False with the failure in
// the status and the file cut back to its old size.
bool TIniEngine::ReserveOrRestore(int32_t old_size, int32_t new_size, uint8_t& status) {
  IniFile->Reserve(new_size);
  WriteResult = IniFile->TakeError();
  if (WriteResult == 0) return true;
  status = LowByte(WriteResult);
  IniFile->SetPosition(old_size);
  IniFile->Cut();
  IniFile->TakeError();  // the reservation's failure is the one reported
  return false;
}

// The offset just after the file's first LF, or the size when it has none.
int32_t TIniEngine::FirstLineEnd(int32_t size) {
  IniResetBuffer();
  ScanCount = 0;
  do CurChar = IniNextChar();
  while (CurChar != kLF && size > ScanCount);
  return ScanCount;
}

// Replaces the bytes from start up to end by the text and moves the bytes
// from end to the end of the file (the tail) to follow the text directly,
// holding at most two 512-byte blocks. A shorter text leaves the file's last
// (span - text) bytes for the caller to cut. True when the tail stands behind
// the text, false when a failure up to the text's write kept it in place.
bool TIniEngine::IniSplice(const std::string& text, int32_t start, int32_t end,
                           uint8_t& status) {
  if (end < start || (text.empty() && start == end)) return true;
  OldSize = IniFile->Size();
  const bool moved = static_cast<int32_t>(text.size()) <= end - start
                         ? SpliceNotLonger(text, start, end, status)
                         : SpliceLonger(text, start, end, status);
  IniResetBuffer();
  return moved;
}

// The tail moves front to back, each block read before the one before it is
// written, so no write reaches a byte that is still to be read.
bool TIniEngine::SpliceNotLonger(const std::string& text, int32_t start, int32_t end,
                                 uint8_t& status) {
  const auto length = static_cast<int32_t>(text.size());
  IniFile->SetPosition(end);
  MoveCountA = IniFile->ReadBlock(MoveBufA.data(), kBlock);
  // The text goes in only over a position that is right and with the size known.
  if (!WriteText(text, start, status)) return false;

  int32_t w = start;
  int32_t r = end;
  do {
    MoveCountB = 0;
    if (r + MoveCountA <= OldSize) {
      IniFile->SetPosition(r + MoveCountA);
      Raise();
      MoveCountB = IniFile->ReadBlock(MoveBufB.data(), kBlock);
      Raise();
    }
    if (MoveCountA > 0) {
      IniFile->SetPosition(w + length);
      Raise();
      IniFile->WriteBlock(MoveBufA.data(), MoveCountA);
      Raise();
    }
    w += MoveCountA;
    r += MoveCountA;
    std::swap(MoveBufA, MoveBufB);
    MoveCountA = MoveCountB;
  } while (MoveCountA != 0);
  return true;
}

// The room is reserved, the tail moves back to front, then the text is
// written in front of it: every block is read before any write covers it,
// and only bytes below the old size move.
bool TIniEngine::SpliceLonger(const std::string& text, int32_t start, int32_t end,
                              uint8_t& status) {
  Raise();  // without the old size no byte may move
  const auto length = static_cast<int32_t>(text.size());
  const int32_t grow = length - (end - start);
  if (!ReserveOrRestore(OldSize, OldSize + grow, status)) return false;
  for (int32_t from = OldSize; from > end;) {
    const int32_t count = std::min(kBlock, from - end);
    from -= count;
    IniFile->SetPosition(from);
    Raise();
    MoveCountA = IniFile->ReadBlock(MoveBufA.data(), count);
    Raise();
    IniFile->SetPosition(from + grow);
    Raise();
    IniFile->WriteBlock(MoveBufA.data(), MoveCountA);
    Raise();
  }
  return WriteText(text, start, status);
}

// Writes the text at start unless an earlier step left an error pending; the
// outcome goes into the status either way.
bool TIniEngine::WriteText(const std::string& text, int32_t start, uint8_t& status) {
  IniFile->SetPosition(start);
  WriteResult = IniFile->TakeError();
  if (WriteResult == 0) {
    IniFile->WriteBlock(text.data(), static_cast<int32_t>(text.size()));
    WriteResult = IniFile->TakeError();
  }
  status = LowByte(WriteResult);
  return WriteResult == 0;
}

// ---- The journal ----

// Binds the journal beside the file and plays back one a killed write left.
// A file just created has no past: a journal found beside it is stale and
// goes. One that cannot be played back leaves the file open for reading
// only, so that no write can overwrite the copy before a later open plays it
// back.
void TIniEngine::OpenJournal(const std::string& name) {
  Journal = IniFile->NewFile();
  if (!Journal) return;
  Journal->Bind(name + "-journal");
  if (Journal->TakeError() != 0) {
    Journal.reset();
    return;
  }
  if (OpenResult != 0) {  // the file was created just now
    Journal->Remove();
    Journal->TakeError();
    return;
  }
  switch (PlayBackJournal()) {
    case Playback::Restored: IniFile->SetPosition(0); break;  // the first lookup reads from the start
    case Playback::Failed:
      ReadOnly = true;
      Journal.reset();
      break;
    default: break;
  }
}

// Copies the bytes from "from" to the file's end into a new journal and
// hands it to the disk before any byte of the file changes. False with the
// failure in the status when that cannot be done; the file is then
// untouched. A folder that refuses the journal (the file stays writable in
// a folder that is not) gets the write without one, as before.
bool TIniEngine::BeginJournal(int32_t from, uint8_t& status) {
  if (!Journal) return true;
  const int32_t size = IniFile->Size();
  if (const int code = IniFile->TakeError()) {
    status = LowByte(code);
    return false;
  }
  Journal->Create();
  const int created = Journal->TakeError();
  if (created == platform::kAccessDenied) return true;
  if (created != 0) {
    status = LowByte(created);
    return false;
  }
  Journaling = true;
  if (CopyToJournal(from, size, status)) return true;
  Journaling = false;
  Journal->Remove();
  Journal->TakeError();
  return false;
}

bool TIniEngine::CopyToJournal(int32_t from, int32_t size, uint8_t& status) {
  std::array<uint8_t, kJournalHeader> header{};
  std::memcpy(header.data(), kJournalMagic, kMagicLength);
  uint8_t* numbers = header.data() + kMagicLength;
  const int32_t count = std::max(size - from, 0);
  PutNumber(numbers, static_cast<uint64_t>(size));
  PutNumber(numbers + 8, static_cast<uint64_t>(from));
  PutNumber(numbers + 16, static_cast<uint64_t>(count));
  Checksum sum = HeaderChecksum(numbers);
  for (int32_t done = 0; done < count;) {
    IniFile->SetPosition(from + done);
    const int32_t got = IniFile->ReadBlock(MoveBufA.data(), std::min(kBlock, count - done));
    int code = IniFile->TakeError();
    if (code == 0 && got <= 0) code = platform::kErrnoCodeBase + 5;  // EIO: the file shrank meanwhile
    if (code == 0) {
      Journal->SetPosition(kJournalHeader + done);
      Journal->WriteBlock(MoveBufA.data(), got);
      code = Journal->TakeError();
    }
    if (code != 0) {
      status = LowByte(code);
      return false;
    }
    sum.Add(MoveBufA.data(), static_cast<size_t>(got));
    done += got;
  }
  PutNumber(numbers + 24, sum.Value());
  Journal->SetPosition(0);
  Journal->WriteBlock(header.data(), kJournalHeader);
  Journal->Sync();
  if (const int code = Journal->TakeError()) {
    status = LowByte(code);
    return false;
  }
  return true;
}

// The change is made: once the file is on disk the journal goes, and the
// write has happened. A failure on the way takes the change back.
void TIniEngine::EndJournal(uint8_t& status) {
  if (!Journaling) return;
  IniFile->Sync();
  int code = IniFile->TakeError();
  if (code == 0) {
    Journal->Remove();
    code = Journal->TakeError();
  }
  if (code == 0) {
    Journaling = false;
    return;
  }
  status = LowByte(code);
  RollBack();
}

// Puts the file back as the journal holds it. Failures here are not
// reported (the one that led here is); a journal that could not be played
// back stays for the next open, and until then nothing more is written.
void TIniEngine::RollBack() {
  if (!Journaling) return;
  Journaling = false;
  IniFile->TakeError();
  if (PlayBackJournal() == Playback::Failed) {
    ReadOnly = true;
    Journal.reset();
  }
  IniFile->TakeError();
}

// A journal that is whole is copied back over the file, which is then cut
// to its old size; one that is not (cut short while it was being written,
// before the file changed) is deleted.
TIniEngine::Playback TIniEngine::PlayBackJournal() {
  Journal->OpenExisting();
  const int opened = Journal->TakeError();
  if (opened == platform::kFileNotFound) return Playback::None;
  if (opened != 0) return Playback::Failed;
  JournalHeader header;
  if (!ReadJournalHeader(header) || !JournalChecksumHolds(header)) {
    Journal->Remove();
    return Journal->TakeError() == 0 ? Playback::Discarded : Playback::Failed;
  }
  if (!RestoreFromJournal(header)) {
    Journal->Close();
    Journal->TakeError();
    return Playback::Failed;
  }
  Journal->Remove();
  return Journal->TakeError() == 0 ? Playback::Restored : Playback::Failed;
}

// The header of a journal that is whole: its numbers agree with each other
// and with the journal's length. Leaves the position at the copy.
bool TIniEngine::ReadJournalHeader(JournalHeader& header) {
  const int32_t length = Journal->Size();
  Journal->SetPosition(0);
  const int32_t got = Journal->ReadBlock(header.bytes.data(), kJournalHeader);
  if (Journal->TakeError() != 0 || got != kJournalHeader) return false;
  if (std::memcmp(header.bytes.data(), kJournalMagic, kMagicLength) != 0) return false;
  const uint8_t* numbers = header.bytes.data() + kMagicLength;
  const uint64_t size = GetNumber(numbers), from = GetNumber(numbers + 8),
                 copied = GetNumber(numbers + 16);
  if (size > INT32_MAX || from > size || copied != size - from ||
      copied != static_cast<uint64_t>(length - kJournalHeader))
    return false;
  header.old_size = static_cast<int32_t>(size);
  header.offset = static_cast<int32_t>(from);
  header.count = static_cast<int32_t>(copied);
  return true;
}

bool TIniEngine::JournalChecksumHolds(const JournalHeader& header) {
  const uint8_t* numbers = header.bytes.data() + kMagicLength;
  Checksum sum = HeaderChecksum(numbers);
  for (int32_t done = 0; done < header.count;) {
    const int32_t want = std::min(kBlock, header.count - done);
    const int32_t got = Journal->ReadBlock(MoveBufA.data(), want);
    if (Journal->TakeError() != 0 || got != want) return false;
    sum.Add(MoveBufA.data(), static_cast<size_t>(got));
    done += got;
  }
  return sum.Value() == GetNumber(numbers + 24);
}

bool TIniEngine::RestoreFromJournal(const JournalHeader& header) {
  for (int32_t done = 0; done < header.count;) {
    const int32_t want = std::min(kBlock, header.count - done);
    Journal->SetPosition(kJournalHeader + done);
    const int32_t got = Journal->ReadBlock(MoveBufA.data(), want);
    if (Journal->TakeError() != 0 || got != want) return false;
    IniFile->SetPosition(header.offset + done);
    IniFile->WriteBlock(MoveBufA.data(), got);
    done += got;
  }
  IniFile->SetPosition(header.old_size);
  IniFile->Cut();
  IniFile->Sync();
  return IniFile->TakeError() == 0;
}

// ---- The process's engine ----

TIniEngine& TheIniEngine() {
  static TIniEngine engine;
  return engine;
}

void IniOpen(const std::string& name, uint8_t& status) { TheIniEngine().IniOpen(name, status); }

void IniRead(const std::string& key, std::string& value, uint8_t& status) {
  TheIniEngine().IniRead(key, value, status);
}

void IniWrite(const std::string& key, const std::string& value, uint8_t& status) {
  TheIniEngine().IniWrite(key, value, status);
}

bool IniReadOnly() { return TheIniEngine().IniReadOnly(); }
