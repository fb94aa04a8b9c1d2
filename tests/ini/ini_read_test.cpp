// Opening the settings file and looking keys up.
#include <cerrno>
#include <filesystem>
#include <vector>

#include "tests/ini/IniFixture.h"

namespace {

using IniOpenTest = IniFixture;
using IniReadTest = IniFixture;

// The empty file is created at the open and holds no keys, so the first lookup gives 203, like any
// file under ten bytes (see NineBytesHoldNoKeys), not the 204 of a key that is missing. The first
// write then gives the whole new-file text.
TEST_F(IniOpenTest, AMissingFileIsCreatedEmptyAndHoldsNoKeysUntilWritten) {
  EXPECT_EQ(Open(), 0);
  EXPECT_TRUE(std::filesystem::exists(Path()));
  EXPECT_EQ(Contents(), "");
  EXPECT_EQ(Get("Autostart").status, 203);
  EXPECT_EQ(Set("Autostart", "YES"), 0);
  EXPECT_EQ(Get("Autostart"), (Lookup{0, "YES"}));
}

// Only one file is open at a time. The second open returns 1 without creating other.ini, and
// lookups go on reading the first file.
TEST_F(IniOpenTest, ASecondOpenGives1AndKeepsTheFirstFile) {
  OpenWith(Lines({"[Main]", "Port=6657", "[End]"}));
  EXPECT_EQ(Open("other.ini"), 1);
  EXPECT_FALSE(std::filesystem::exists(Path("other.ini")));
  EXPECT_EQ(Get("Port"), (Lookup{0, "6657"}));
}

// A failed open leaves the engine closed, so lookups give 203 and writes give 8, the no-file
// status. Nothing stays stuck: once the folder exists, the same path opens.
TEST_F(IniOpenTest, AFailedOpenIsTriedAgainByTheNextOne) {
  EXPECT_EQ(Open("nodir/Vantrel.ini"), 3);  // missing, and its folder too: path not found
  EXPECT_EQ(Get("Port").status, 203);
  EXPECT_EQ(Set("Port", "1"), 8);
  std::filesystem::create_directory(Path("nodir"));
  EXPECT_EQ(Open("nodir/Vantrel.ini"), 0);
}

// These statuses come from the real file system with no fault armed: a folder opened as the file
// gives 5, and a path under a plain file gives 3.
TEST_F(IniOpenTest, RealFailuresGiveTheirStatuses) {
  Put("x", "plain");
  std::filesystem::create_directory(Path("dir"));
  EXPECT_EQ(Open("dir"), 5);
  EXPECT_EQ(Open("plain/Vantrel.ini"), 3);
}

// The status depends on the failing code and on the step it failed. 101 gives 2 when opening an
// existing file fails but 101 when creating a missing one fails. 261 gives 255 in the first case
// and its low byte, 261 & 0xFF = 5, in the second.
TEST_F(IniOpenTest, EachOpenFailureCodeGivesItsStatus) {
  const struct {
    bool exists;
    int64_t k;  // 1 bind, 2 open existing, 3 create or open for reading
    int code;
    int status;
  } rows[] = {
      {true, 2, 3, 3},     {true, 2, 4, 4},     {true, 2, 106, 6},
      {true, 2, 101, 2},   {true, 2, 103, 255}, {true, 2, 261, 255},
      {false, 3, 101, 101}, {false, 3, 261, 5},  // missing, and creating it fails: the low 8 bits
      {false, 3, 2, 3},    // missing, and so is its folder: path not found
      {true, 2, 5, 5},     // refused for writing, and then for reading (below)
  };
  for (const auto& row : rows) {
    std::filesystem::remove(Path());
    if (row.exists) Put(Lines({"[Main]", "[End]"}));
    NewEngine();
    faults_->FailAt(row.k, row.code);
    // A refused open for writing is followed by an open for reading, step 3. That step must be
    // refused too for the open to give 5.
    if (row.code == platform::kAccessDenied && row.exists) faults_->FailAt(3, row.code);
    EXPECT_EQ(Open(), row.status) << row.code;
    EXPECT_EQ(Get("Port").status, 203) << "the engine stays closed";
  }
}

TEST_F(IniReadTest, BeforeAnyOpenALookupGives203) { EXPECT_EQ(Get("Port").status, 203); }

// All the lookups of a case run on one engine, so each expectation depends on where the lookups
// before it left the read position.
struct ReadCase {
  const char* name;
  std::string file;
  std::vector<std::pair<std::string, Lookup>> lookups;  // in turn, on one engine
};

// k254 plus one more 'k' makes a 255-byte key, which never matches. v300 is three different
// 100-byte runs, so a cut at 255 bytes, ending in 55 'c's, can be told from any other cut.
const std::string k254(254, 'k');
const std::string v300 = std::string(100, 'a') + std::string(100, 'b') + std::string(100, 'c');

// The nine-byte file "\r\nA=12345" gives 203, and one more value byte makes ten bytes, which are
// scanned. After the last match, a lookup goes on from there and wraps round to the file's start.
const ReadCase kReadCases[] = {
    {"LettersMatchInEitherCase",
     Lines({"[Main]", "Autostart=YES", "[End]"}),
     {{"autostart", {0, "YES"}}, {"AUTOSTART", {0, "YES"}}, {"Autostart", {0, "YES"}}}},
    {"AccentedLettersMatchOnlyThemselves",
     Lines({"[Main]", "\xC1rv\xEDz=1", "[End]"}),  // Windows-1250 capital A acute
     {{"\xE1rv\xEDz", {204, "Not found!"}}, {"\xC1RV\xEDZ", {0, "1"}}}},
    {"ASpaceBeforeTheEqualsSignBelongsToTheKey",
     Lines({"[Main]", "Autostart =YES", "[End]"}),
     {{"Autostart", {204, "Not found!"}}, {"Autostart ", {0, "YES"}}}},
    {"ASpaceAfterItBelongsToTheValue",
     Lines({"[Main]", "Autostart= YES", "[End]"}),
     {{"Autostart", {0, " YES"}}}},
    {"AKeyIsNoPrefixOfALongerOne",
     Lines({"[Main]", "Server1=a:1*x", "Servers=2", "[End]"}),
     {{"Server", {204, "Not found!"}}, {"Servers", {0, "2"}}}},
    {"AnEmptyValue", Lines({"[Main]", "Port=", "[End]"}), {{"Port", {0, ""}}}},
    {"NineBytesHoldNoKeys", "\r\nA=12345", {{"A", {203, ""}}}},
    {"TenBytesAreScanned", "\r\nA=123456", {{"A", {0, "123456"}}}},
    {"ALongValueGivesItsFirst255BytesAndTheScanGoesOnAfterIt",
     Lines({"[Main]", "K=" + v300, "K=2", "[End]"}),
     {{"K", {0, v300.substr(0, 255)}}, {"K", {0, "2"}}, {"K", {0, v300.substr(0, 255)}}}},
    {"TheSameKeyTwiceWrapsRoundTheEnd",
     Lines({"[Main]", "A=1", "Autostart=YES", "[End]"}),
     {{"Autostart", {0, "YES"}}, {"Autostart", {0, "YES"}}, {"A", {0, "1"}}}},
    {"RepeatedKeysComeInTurn",
     Lines({"[Main]", "K=1", "K=2", "[End]"}),
     {{"K", {0, "1"}}, {"K", {0, "2"}}, {"K", {0, "1"}}}},
    {"AMissingKey", Lines({"[Main]", "Port=1", "[End]"}), {{"Prt", {204, "Not found!"}}}},
    {"TheFirstLineIsAKeyLineOnlyAfterAFinalLineFeed",
     Lines({"A=11", "B=22"}),
     {{"A", {0, "11"}}, {"B", {0, "22"}}}},
    {"AValueWithoutACREndsAtTheEndOfTheFile",  // not running on into "A=11"
     "A=11\r\nB=22",
     {{"A", {204, "Not found!"}}, {"B", {0, "22"}}, {"B", {0, "22"}}}},
    {"LineFeedOnlyLinesEndAtTheirLineFeed",
     "[Main]\nA=1\nB=2\n",
     {{"A", {0, "1"}}, {"C", {204, "Not found!"}}, {"B", {0, "2"}}, {"A", {0, "1"}}}},
    {"AKeyOf254BytesIsFoundOneOf255NeverIs",
     Lines({"[Main]", k254 + "=x", k254 + "k=y", "[End]"}),
     {{k254, {0, "x"}}, {k254 + "k", {204, "Not found!"}}}},
};

class IniReadCases : public IniFixture, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadCases, LookupsInTurn) {
  OpenWith(GetParam().file);
  int i = 0;
  for (const auto& [key, want] : GetParam().lookups) EXPECT_EQ(Get(key), want) << "lookup " << i++;
}

// Each case's name field names its test, so the names must be unique and usable in a test name.
INSTANTIATE_TEST_SUITE_P(Table, IniReadCases, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The failure is armed after the first lookup, so operation 1 is the second lookup's first step.
// Without the restart, the last lookup would give "2", the line after the first match.
TEST_F(IniReadTest, ARaisedFailureEndsTheCallAndTheNextLookupStartsAtTheFilesStart) {
  OpenWith(Lines({"[Main]", "K=1", "K=2", "[End]"}));
  EXPECT_EQ(Get("K").value, "1");
  faults_->FailAt(1, platform::kErrnoCodeBase + EIO);  // the lookup's size query
  try {
    Get("K");
    FAIL() << "nothing raised";
  } catch (const platform::EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, platform::kErrnoCodeBase + EIO);
  }
  EXPECT_EQ(Get("K").value, "1");
}

// The scan reads the file one 512-byte block at a time, round the cycle.
TEST_F(IniReadTest, KeysAcrossManyBlocks) {
  // Each line is about 24 to 30 bytes, so 400 lines span more than twenty 512-byte blocks. Looking
  // up 399 and then 0 forces a wrap. The lowercase "server" checks that case is ignored. Server400
  // is looked for over a whole cycle before it gives 204.
  std::vector<std::string> lines{"[Main]"};
  for (int i = 0; i < 400; ++i) lines.push_back("Server" + std::to_string(i) + "=host" + std::to_string(i) + ":6697*irc");
  lines.push_back("[End]");
  std::string file;
  for (const auto& line : lines) file += line + "\r\n";
  OpenWith(file);
  for (int i : {399, 0, 250, 250, 7})
    EXPECT_EQ(Get("server" + std::to_string(i)), (Lookup{0, "host" + std::to_string(i) + ":6697*irc"}));
  EXPECT_EQ(Get("Server400").status, 204);
}

}  // namespace
