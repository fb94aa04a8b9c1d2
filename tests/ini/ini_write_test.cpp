// Writing keys: replacing values in place, inserting key lines, new files.
#include <string>

#include "tests/ini/IniFixture.h"

namespace {

using IniWriteTest = IniFixture;

// Each case opens `before`, expects the write to give 0, compares the whole file with `after`, and
// then looks the key up again.
struct WriteCase {
  const char* name;
  std::string before;
  std::string key;
  std::string value;
  std::string after;
};

// Three hundred bytes is more than a lookup returns, so the check after the write compares only
// the first 255.
const std::string v300(300, 'v');

// A new key goes directly after the first line, whatever that line holds. A value that runs to the
// end of the file with no CR is replaced up to the end of the file, with no line end added.
const WriteCase kWriteCases[] = {
    {"AnEmptyFileGetsTheNewFileText", "", "Autostart", "NO",
     Lines({"[Main]", "Autostart=NO", "[End]"})},
    {"ANewKeyGoesDirectlyAfterTheFirstLine", Lines({"[Main]", "Autostart=NO", "[End]"}),
     "Systemstart", "NO", Lines({"[Main]", "Systemstart=NO", "Autostart=NO", "[End]"})},
    {"AKeyLineLongerThanTheTailBehindIt", Lines({"[Main]", "[End]"}), "ServerName", "irc.example",
     Lines({"[Main]", "ServerName=irc.example", "[End]"})},
    {"AGrowingValue", Lines({"[Main]", "Autostart=NO", "Port=6657", "[End]"}), "Autostart", "YES",
     Lines({"[Main]", "Autostart=YES", "Port=6657", "[End]"})},
    {"AShrinkingValue", Lines({"[Main]", "Autostart=YES", "Port=6657", "[End]"}), "Autostart", "NO",
     Lines({"[Main]", "Autostart=NO", "Port=6657", "[End]"})},
    {"AValueOfTheSameLength", Lines({"[Main]", "Port=6657", "[End]"}), "Port", "6697",
     Lines({"[Main]", "Port=6697", "[End]"})},
    {"TheKeyKeepsTheFilesCase", Lines({"[Main]", "Autostart=YES", "[End]"}), "AUTOSTART", "NO",
     Lines({"[Main]", "Autostart=NO", "[End]"})},
    {"AnEmptyValueReplacesOne", Lines({"[Main]", "Server=1", "Port=2", "[End]"}), "Server", "",
     Lines({"[Main]", "Server=", "Port=2", "[End]"})},
    {"ALongValueIsWrittenWhole", Lines({"[Main]", "[End]"}), "K", v300,
     Lines({"[Main]", "K=" + v300, "[End]"})},
    {"ALongValueIsReplacedWhole", Lines({"[Main]", "K=" + v300, "[End]"}), "K", "x",
     Lines({"[Main]", "K=x", "[End]"})},
    {"AFileOfOneLineIsWrittenAnew", Lines({"[Main]"}), "Port", "1",
     Lines({"[Main]", "Port=1", "[End]"})},
    {"AFileWithoutLineFeedKeepsItsBytesAsTheFirstLine", "no line feed here", "Port", "1",
     Lines({"no line feed here", "Port=1", "[End]"})},
    {"AValueAtTheEndWithoutCRGrows", "A=11\r\nB=22", "B", "333", "A=11\r\nB=333"},
    {"AValueAtTheEndWithoutCRShrinks", "A=111\r\nB=22", "B", "2", "A=111\r\nB=2"},
    {"AnEqualsSignAsTheLastByte", Lines({"[Main]"}) + "B=", "B", "1", Lines({"[Main]"}) + "B=1"},
};

class IniWriteCases : public IniFixture, public ::testing::WithParamInterface<WriteCase> {};

// substr(0, 255) leaves values of 255 bytes or fewer whole, and cuts v300 to what a lookup gives.
TEST_P(IniWriteCases, FileAfterTheWrite) {
  OpenWith(GetParam().before);
  EXPECT_EQ(Set(GetParam().key, GetParam().value), 0);
  EXPECT_EQ(Contents(), GetParam().after);
  EXPECT_EQ(Get(GetParam().key).value, GetParam().value.substr(0, 255));
}

INSTANTIATE_TEST_SUITE_P(Table, IniWriteCases, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The statuses are 8 for no open file, 7 for an empty key, and 9 for a CR or LF in the key or the
// value. The last row gives 7, so the empty key is checked before the value's CR.
TEST_F(IniWriteTest, RefusedWritesChangeNothing) {
  EXPECT_EQ(Set("Port", "1"), 8);  // no file open
  const std::string file = Lines({"[Main]", "Port=1", "[End]"});
  OpenWith(file);
  const struct {
    std::string key, value;
    int status;
  } rows[] = {
      {"", "1", 7},           {"Port", "2\r3", 9},   {"Port", "2\nX=3", 9},
      {"Po\rrt", "2", 9},     {"X\n", "2", 9},       {"", "\r", 7},
  };
  for (const auto& row : rows) EXPECT_EQ(Set(row.key, row.value), row.status) << row.key;
  EXPECT_EQ(Contents(), file);
}

// The do-nothing write leaves the status and the read position as they were.
TEST_F(IniWriteTest, AnEmptyValueOverAnEmptyValueChangesNothing) {
  // E's value is already empty. Writing the empty value again returns the status argument
  // unchanged, 42, and keeps the read position, so the next lookup of K finds the second K line.
  const std::string file = Lines({"[Main]", "K=1", "E=", "K=2", "[End]"});
  OpenWith(file);
  EXPECT_EQ(Get("K").value, "1");
  EXPECT_EQ(Set("E", "", 42), 42);
  EXPECT_EQ(Contents(), file);
  EXPECT_EQ(Get("K").value, "2");
}

TEST_F(IniWriteTest, AfterAWriteTheNextLookupStartsAtTheFilesStart) {
  OpenWith(Lines({"[Main]", "K=1", "X=0", "K=2", "[End]"}));
  EXPECT_EQ(Get("K").value, "1");
  // A real write puts the read position back at the file's start, unlike the do-nothing write
  // above, so K gives "1" again.
  EXPECT_EQ(Set("X", "5"), 0);
  EXPECT_EQ(Get("K").value, "1");
}

TEST_F(IniWriteTest, SettingsSavedOneByOne) {
  ASSERT_EQ(Open(), 0);
  // Each new key is inserted directly after [Main], so the six keys end up in reverse order. The
  // later replacements keep their lines where they stand.
  for (const char* key : {"Autostart", "Systemstart", "Server", "Port", "ServiceBind", "ServerName"})
    EXPECT_EQ(Set(key, "v"), 0);
  EXPECT_EQ(Set("Server", "irc.example.net:6697*Example"), 0);
  EXPECT_EQ(Set("Autostart", "YES"), 0);
  EXPECT_EQ(Contents(), Lines({"[Main]", "ServerName=v", "ServiceBind=v", "Port=v",
                               "Server=irc.example.net:6697*Example", "Systemstart=v",
                               "Autostart=YES", "[End]"}));
}

// Replacing a value moves the rest of the file in 512-byte blocks; whatever
// the sizes, the result is the plain replacement.
TEST_F(IniWriteTest, ReplacementsMoveTheTailIntactAcrossBlocks) {
  // The pattern puts a CR and an LF at offsets 38 and 39 of every 40 bytes, so the moved tail
  // holds line ends. Its seed changes with tail + old_len.
  auto pattern = [](size_t n, unsigned seed) {
    static const char kBytes[] = "abcdefghij0123456789 .:*";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      s += (i % 40 == 38) ? '\r' : (i % 40 == 39) ? '\n' : kBytes[(seed >> 16) % 24];
    }
    return s;
  };
  // The tail lengths sit around the 512-byte block size: 511, 512, 513 and 1025. The value sizes
  // cover shrinking, growing and equal lengths.
  for (size_t tail : {0, 1, 7, 511, 512, 513, 1025, 1600})
    for (size_t old_len : {0, 1, 3, 511, 600})
      for (size_t new_len : {0, 1, 3, 523, 1100}) {
        const std::string head = Lines({"[Main]", "A=1"}) + "K=";
        const std::string old_value = std::string(old_len, 'o');
        const std::string new_value = std::string(new_len, 'n');
        const std::string rest = "\r\n" + pattern(tail, static_cast<unsigned>(tail + old_len));
        NewEngine();
        OpenWith(head + old_value + rest);
        uint8_t status = 77;
        engine_->IniWrite("K", new_value, status);
        ASSERT_EQ(Contents(), head + new_value + rest)
            << "tail " << tail << " old " << old_len << " new " << new_len;
        // When the old and new values are both empty, the write does nothing and leaves the status
        // at 77.
        EXPECT_EQ(status, old_len + new_len == 0 ? 77 : 0);
      }
}

}  // namespace
