#pragma once
// The settings file engine. It keeps one settings file open for the whole
// run, looks keys up by reading the file as an endless cycle through a
// 512-byte buffer, and rewrites values in place, moving the rest of the file
// in 512-byte blocks; the file is never loaded whole.
//
// The file is lines ending in CR LF: "[Main]", one "key=value" line per key,
// "[End]". A key line is any line that begins with the key and "="; letters
// a to z match in either case, every other byte only itself. A new key's line
// goes directly after the first line. Lines that end in LF alone (as Linux
// editors write them) are read and written the same way.
//
// A write that changes the file's length first copies every byte it may
// move into a journal beside the file ("Vantrel.ini-journal"), and deletes
// the journal once the file is on disk. A journal found at the next open is
// played back first, so a process killed in the middle of a write leaves the
// file as it was before that write or as it is after it, never torn.
//
// Another program may change the file between two calls: the engine then
// starts again at the file's first byte. A file it may not write is opened
// for reading; writes then give status 5 and change nothing.
//
// Every call reports through a status byte of the caller's; a failing file
// step of a lookup or of moving bytes throws platform::EInOutError instead.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file/File.h"

// Statuses. A status may also carry the low 8 bits of an I/O error code.
constexpr uint8_t kIniOk = 0;
constexpr uint8_t kIniAlreadyOpen = 1;   // IniOpen: a file is open already
constexpr uint8_t kIniReadOnly = 5;      // IniWrite: the file is open for reading only
constexpr uint8_t kIniEmptyKey = 7;      // IniWrite
constexpr uint8_t kIniNotOpen = 8;       // IniWrite
constexpr uint8_t kIniLineBreak = 9;     // IniWrite: the key or the value holds a CR or an
                                         // LF, or the key an "="
constexpr uint8_t kIniNoKeys = 203;      // IniRead: no open file, or one under 10 bytes
constexpr uint8_t kIniNotFound = 204;    // IniRead: the value is "Not found!"
constexpr uint8_t kIniOpenFailed = 255;  // IniOpen: any failure without a status of its own

// A text of at most 255 bytes: appending to a full one drops the byte.
class ShortText {
 public:
  static constexpr int kMax = 255;
  void Clear() { length_ = 0; }
  void Append(uint8_t byte) {
    if (length_ < kMax) chars_[length_++] = static_cast<char>(byte);
  }
  void Assign(const std::string& text);
  std::string Str() const { return std::string(chars_.data(), length_); }

 private:
  uint8_t length_ = 0;
  std::array<char, kMax> chars_{};
};

class TIniEngine {
 public:
  static constexpr int32_t kJournalHeader = 48;  // the journal's bytes before its copy

  TIniEngine();  // on the real file system
  explicit TIniEngine(std::unique_ptr<platform::File> file);

  // Opens the file, creating it empty when it is missing. Never raises.
  void IniOpen(const std::string& name, uint8_t& status);
  // The key's value with status 0, or status 203 (value empty) or 204.
  void IniRead(const std::string& key, std::string& value, uint8_t& status);
  // Replaces the key's value where it stands, or inserts the key's line.
  void IniWrite(const std::string& key, const std::string& value, uint8_t& status);
  // True when the file is open for reading only: writes give status 5.
  bool IniReadOnly() const { return IniIsOpen && ReadOnly; }

 private:
  static constexpr int32_t kBlock = 512;
  using Block = std::array<uint8_t, kBlock>;

  void Read(const std::string& key, std::string& value, uint8_t& status);
  void Write(const std::string& key, const std::string& value, uint8_t& status);

  uint8_t IniNextChar();
  void Refill();
  void IniResetBuffer();
  void RestartAtFileStart();
  void OpenForReading();
  void Unread();
  bool NextValueByte();
  void NoticeOutsideChange();
  void RememberFile();

  bool ScanForKey(const std::string& key, int32_t size);
  void SkipNonLineFeeds(int64_t scan_limit);
  bool CannotMatchHere(int64_t scan_limit) const;
  bool MatchAttempt();
  bool MatchInBuffer();

  void ReplaceValue(const std::string& value, uint8_t& status);
  void WriteNewFile(const std::string& key, const std::string& value, uint8_t& status);
  void AppendText(const std::string& text, int32_t at, uint8_t& status);
  bool ReserveOrRestore(int32_t old_size, int32_t new_size, uint8_t& status);
  int32_t FirstLineEnd(int32_t size);

  void OpenJournal(const std::string& name);
  bool BeginJournal(int32_t from, uint8_t& status);
  bool CopyToJournal(int32_t from, int32_t size, uint8_t& status);
  void EndJournal(uint8_t& status);
  void RollBack();
  enum class Playback { None, Discarded, Restored, Failed };
  Playback PlayBackJournal();
  struct JournalHeader {
    std::array<uint8_t, kJournalHeader> bytes{};
    int32_t old_size = 0, offset = 0, count = 0;
  };
  bool ReadJournalHeader(JournalHeader& header);
  bool JournalChecksumHolds(const JournalHeader& header);
  bool RestoreFromJournal(const JournalHeader& header);

  bool IniSplice(const std::string& text, int32_t start, int32_t end, uint8_t& status);
  bool SpliceNotLonger(const std::string& text, int32_t start, int32_t end, uint8_t& status);
  bool SpliceLonger(const std::string& text, int32_t start, int32_t end, uint8_t& status);
  bool WriteText(const std::string& text, int32_t start, uint8_t& status);

  void Raise() { IniFile->RaiseIfPending(); }

  // Reader state.
  std::unique_ptr<platform::File> IniFile;
  bool IniIsOpen = false;
  Block ReadBuf{};        // BufPos counts from 1, as the buffer's bytes 1 to 512
  int32_t BufCount = 0;
  int32_t BufPos = 0;     // the buffer is used up when BufPos > BufCount
  int32_t FilePos = 0;    // file offset of the next byte IniNextChar returns
  int32_t ScanCount = 0;  // bytes returned since the current scan began
  uint8_t CurChar = 0;
  ShortText ValueText;
  std::string SearchText;
  int32_t MatchLen = 0;
  // The scan's first key byte, upper-cased; -1 when the key is too long to
  // ever match. Taken once a scan, since the skip asks at every line.
  int KeyHead = -1;
  bool Found = false;
  int32_t OpenResult = 0;
  int32_t WriteResult = 0;
  bool Wrapped = false;          // a refill went back to the file's first byte
  bool RestartPending = false;   // after a raised failure the next refill starts at offset 0
  bool ReadOnly = false;         // write access was refused at the open
  platform::FileStamp LastSeen;  // the file as the last call left it

  // Writer state.
  int32_t SpanStart = 0;
  int32_t SpanEnd = 0;
  std::string LineText;
  Block MoveBufA{};
  Block MoveBufB{};
  int32_t MoveCountA = 0;
  int32_t MoveCountB = 0;
  int32_t OldSize = 0;

  // The journal: null when there is none (the file is read only, or the file
  // layer has none). Journaling while a write's copy stands in it.
  std::unique_ptr<platform::File> Journal;
  bool Journaling = false;
};

// The process's one engine, used by the routines below.
TIniEngine& TheIniEngine();

void IniOpen(const std::string& name, uint8_t& status);
void IniRead(const std::string& key, std::string& value, uint8_t& status);
void IniWrite(const std::string& key, const std::string& value, uint8_t& status);
bool IniReadOnly();
