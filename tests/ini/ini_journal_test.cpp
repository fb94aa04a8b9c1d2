// A write killed at any of its write calls leaves, after the next open, the
// file as it was before the write or as it is after it, byte for byte, and
// no journal behind. The process's death is played by the fault layer: from
// the chosen write call on nothing reaches the disk, and the call it dies in
// is torn.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "tests/ini/IniFixture.h"

namespace {

struct Change {
  const char* name;
  std::string before;
  std::string key;
  std::string value;
};

std::string Servers(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += "Server" + std::to_string(i) + "=irc" + std::to_string(i) + ".example.net:6697*Net\r\n";
  return text;
}

const std::string kHead = Lines({"[Main]", "Autostart=1", "Port=6657"});
const std::string kTail = Servers(120) + Lines({"[End]"});  // several 512-byte blocks

const Change kChanges[] = {
    {"GrowByOne", kHead + kTail, "Autostart", "NO"},
    {"GrowByMoreThanABlock", kHead + kTail, "Port", std::string(700, 'p')},
    {"Shrink", kHead + kTail, "Port", "7"},
    {"ShrinkToEmpty", kHead + kTail, "Port", ""},
    {"InsertAKey", kHead + kTail, "ServerName", "Example"},
    {"NewFileFromEmpty", "", "Port", "6657"},
    {"NoLineAfterTheFirst", "[Main]", "Port", "6657"},
    {"LastLine", kHead + Servers(3), "Server3", "irc.example.org:7000*Other"},
};

class IniJournal : public IniFixture {
 protected:
  std::string JournalPath() const { return Path("Vantrel.ini-journal"); }
  bool JournalLeft() const { return std::filesystem::exists(JournalPath()); }

  // What the write gives when nothing goes wrong, and its write calls.
  std::string After(const Change& c, int64_t& writes) {
    NewEngine();
    OpenWith(c.before);
    const int64_t start = faults_->Writes();
    EXPECT_EQ(Set(c.key, c.value), 0) << c.name;
    writes = faults_->Writes() - start;
    EXPECT_FALSE(JournalLeft()) << c.name;
    return Contents();
  }

  // The write, dying at its k-th write call. True when it died.
  bool KilledWrite(const Change& c, int64_t k) {
    NewEngine();
    OpenWith(c.before);
    faults_->CrashAtWrite(k);
    try {
      Set(c.key, c.value);
    } catch (const platform::SimulatedCrash&) {
      return true;
    }
    return false;
  }

  // The next start: a fresh engine with nothing in its way.
  void Reopen() {
    NewEngine();
    ASSERT_EQ(Open(), 0);
  }
};

TEST_F(IniJournal, AWriteKilledAtAnyWriteCallLeavesTheOldFileOrTheNew) {
  for (const Change& c : kChanges) {
    int64_t writes = 0;
    const std::string after = After(c, writes);
    ASSERT_NE(after, c.before) << c.name;
    for (int64_t k = 1; k <= writes; ++k) {
      SCOPED_TRACE(std::string(c.name) + ", killed at write call " + std::to_string(k));
      ASSERT_TRUE(KilledWrite(c, k));
      Reopen();
      const std::string file = Contents();
      EXPECT_TRUE(file == c.before || file == after) << file.substr(0, 80);
      EXPECT_FALSE(JournalLeft());
      // The engine goes on from what it found.
      EXPECT_EQ(Set(c.key, c.value), 0);
      EXPECT_EQ(Contents(), after);
    }
  }
}

// The open that plays a journal back may itself be killed, at any point; the
// open after it still finds the old file.
TEST_F(IniJournal, APlaybackKilledIsPlayedBackAgain) {
  const Change& c = kChanges[1];
  int64_t writes = 0;
  After(c, writes);
  for (int64_t k = 1;; ++k) {
    SCOPED_TRACE("playback killed at write call " + std::to_string(k));
    ASSERT_TRUE(KilledWrite(c, writes - 1));  // the file's tail has moved; the journal stands
    ASSERT_TRUE(JournalLeft());
    NewEngine();
    faults_->CrashAtWrite(k);
    bool died = false;
    try {
      Open();
    } catch (const platform::SimulatedCrash&) {
      died = true;
    }
    Reopen();
    EXPECT_EQ(Contents(), c.before);
    EXPECT_FALSE(JournalLeft());
    if (!died) break;
  }
}

// A journal's header: its magic, the old size, the offset, the copy's
// length and a checksum, each number 8 bytes with the low byte first.
std::string JournalHeader(uint64_t old_size, uint64_t offset, uint64_t count, uint64_t checksum) {
  std::string header = "Vantrel journal\n";
  for (uint64_t number : {old_size, offset, count, checksum})
    for (int i = 0; i < 8; ++i) header += static_cast<char>(number >> (8 * i));
  return header;
}

TEST_F(IniJournal, AJournalThatIsNotWholeIsDroppedAndTheFileKept) {
  const std::string file = kHead + kTail;
  const std::string other(file.size(), 'x');
  for (const std::string& journal :
       {std::string(), std::string("Vantrel journal\n"), JournalHeader(0, 0, 0, 0) + "stray bytes",
        std::string(48, '\0') + file,
        JournalHeader(file.size(), 0, file.size(), 0) + other,              // the checksum fails
        JournalHeader(file.size(), 0, file.size(), 0) + other.substr(9)}) {  // cut short
    Put(file);
    Put(journal, "Vantrel.ini-journal");
    NewEngine();
    EXPECT_EQ(Open(), 0);
    EXPECT_FALSE(engine_->IniReadOnly());
    EXPECT_EQ(Contents(), file);
    EXPECT_FALSE(JournalLeft());
  }
}

// Another program's or a crashed process's journal that cannot be read must
// not be lost: the file is read, and nothing is written until a later open
// plays it back.
TEST_F(IniJournal, AJournalThatCannotBePlayedBackKeepsTheFileReadOnly) {
  const std::string file = kHead + kTail;
  Put(file);
  std::filesystem::create_directory(JournalPath());
  EXPECT_EQ(Open(), 0);
  EXPECT_TRUE(engine_->IniReadOnly());
  EXPECT_EQ(Get("Port"), (Lookup{0, "6657"}));
  EXPECT_EQ(Set("Autostart", "NO"), 5);
  EXPECT_EQ(Contents(), file);
}

// A file created at the open has no past: a journal beside it is stale.
TEST_F(IniJournal, AStaleJournalBesideAMissingFileGoes) {
  int64_t writes = 0;
  After(kChanges[0], writes);
  ASSERT_TRUE(KilledWrite(kChanges[0], writes - 1));
  ASSERT_TRUE(JournalLeft());
  std::filesystem::remove(Path());
  Reopen();
  EXPECT_EQ(Contents(), "");
  EXPECT_FALSE(JournalLeft());
}

// A failure the process lives through takes the write back at once: a write
// either reports a failure and leaves the old file, or is done.
TEST_F(IniJournal, AFailedWriteIsTakenBack) {
  const int codes[] = {platform::kDiskFull, platform::kErrnoCodeBase + EIO, platform::kAccessDenied};
  for (const Change& c : kChanges) {
    int64_t writes = 0;
    const std::string after = After(c, writes);
    NewEngine();
    OpenWith(c.before);
    const int64_t start = faults_->Operations();
    Set(c.key, c.value);
    const int64_t operations = faults_->Operations() - start;
    for (int code : codes)
      for (int64_t k = 1; k <= operations; ++k) {
        SCOPED_TRACE(std::string(c.name) + ", operation " + std::to_string(k) + " fails with " +
                     std::to_string(code));
        NewEngine();
        OpenWith(c.before);
        faults_->FailAt(k, code);
        uint8_t status = 77;
        bool raised = false;
        try {
          engine_->IniWrite(c.key, c.value, status);
        } catch (const platform::EInOutError&) {
          raised = true;
        }
        EXPECT_FALSE(JournalLeft());
        if (raised || status != 0)
          EXPECT_EQ(Contents(), c.before);
        else
          EXPECT_EQ(Contents(), after);
      }
  }
}

// A value of the same length is one write of its bytes: no journal.
TEST_F(IniJournal, ASameLengthValueTakesOneWriteCall) {
  OpenWith(kHead + kTail);
  const int64_t start = faults_->Writes();
  EXPECT_EQ(Set("Port", "7000"), 0);
  EXPECT_EQ(faults_->Writes() - start, 1);
}

}  // namespace
