// Faults seen on ordinary files, each with the file that showed it.
#include <filesystem>
#include <vector>

#include "tests/ini/Differential.h"
#include "tests/ini/IniFixture.h"

namespace {

using IniFaultFix = IniFixture;

// ---- Reading never leaves the buffer's filled part ----

// A lookup that finds nothing after a found key near a block's end: its last
// step used to be a match attempt past the scan's end, after which the skip
// over non-LF bytes ran memchr with a negative room.
TEST_F(IniFaultFix, AMissAfterAHitNearABlocksEndReadsOnlyTheFile) {
  const char* const keys[] = {"Autostart", "Systemstart", "Server", "Port", "ServiceBind",
                              "ServerName"};
  const std::string dir = ScratchFolder("ini-miss");
  for (size_t missing = 0; missing < 6; ++missing)
    for (size_t pad = 0; pad < 560; pad += 7) {
      IniProgram program;
      program.file = "[Main]\r\n";
      for (size_t k = 0; k < 6; ++k)
        if (k != missing) program.file += std::string(keys[k]) + "=" + std::string(k == 2 ? pad : 3, 'v') + "\r\n";
      program.file += "[End]\r\n";
      for (const char* key : keys) program.calls.push_back({IniCall::kGet, key, ""});
      program.calls.push_back({IniCall::kSet, keys[missing], "x"});
      program.calls.push_back({IniCall::kSet, keys[(missing + 1) % 6], "yy"});
      for (const char* key : keys) program.calls.push_back({IniCall::kGet, key, ""});
      ASSERT_EQ(RunDifferential(program, dir + "/Vantrel.ini"), "") << Describe(program);
    }
  std::filesystem::remove_all(dir);
}

// By the scan's steps the misses end where the next lookup finds the first line.
TEST_F(IniFaultFix, MissesLeaveTheReadPositionWhereTheStepsEnd) {
  OpenWith(Lines({"[Main]", "K=1", "K=2", "[End]"}));
  EXPECT_EQ(Get("Kx").status, 204);
  EXPECT_EQ(Get("Kx").status, 204);
  EXPECT_EQ(Get("K"), (Lookup{0, "1"}));
}

// ---- Lines that end in LF alone ----

TEST_F(IniFaultFix, LineFeedOnlyFilesKeepEveryLine) {
  const std::string rest = "Port=6657\nServer=irc.example.net:6697*Net\n[End]\n";
  OpenWith("[Main]\nAutostart=YES\n" + rest);
  EXPECT_EQ(Get("Autostart"), (Lookup{0, "YES"}));
  EXPECT_EQ(Set("Autostart", "NO"), 0);
  EXPECT_EQ(Contents(), "[Main]\nAutostart=NO\n" + rest);
  EXPECT_EQ(Set("Port", "6697"), 0);
  EXPECT_EQ(Set("New", "1"), 0);
  EXPECT_EQ(Contents(), "[Main]\nNew=1\r\nAutostart=NO\nPort=6697\nServer=irc.example.net:6697*Net\n[End]\n");
  EXPECT_EQ(Get("Port"), (Lookup{0, "6697"}));
  EXPECT_EQ(Get("Server"), (Lookup{0, "irc.example.net:6697*Net"}));
}

// ---- Files with no line after their first keep their bytes ----

TEST_F(IniFaultFix, OneLineFilesKeepTheirBytes) {
  const std::string added = Lines({"K=v", "[End]"});
  const struct {
    std::string before, after;
  } rows[] = {
      {"", Lines({"[Main]"}) + added},
      {Lines({"[Main]"}), Lines({"[Main]"}) + added},
      {"[Main]", Lines({"[Main]"}) + added},
      {"[Main]\n", "[Main]\n" + added},
      {"A=1\rB=2\r", "A=1\rB=2\r\r\n" + added},
      {std::string("\0\xff\x01garbage", 10), std::string("\0\xff\x01garbage", 10) + "\r\n" + added},
  };
  for (const auto& row : rows) {
    NewEngine();
    OpenWith(row.before);
    EXPECT_EQ(Set("K", "v"), 0);
    EXPECT_EQ(Contents(), row.after);
  }
}

// ---- A full disk leaves the file as it was ----

TEST_F(IniFaultFix, AFailedReservationLeavesTheFileAsItWas) {
  const std::string before = Lines({"[Main]", "K=abc", "Port=6657"}) + std::string(3000, 'x') + "\r\n";
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"K", std::string(900, 'n')}, {"New", "value"}}) {
    NewEngine();
    OpenWith(before);
    // The search reads the file; the reservation is the first step after it
    // that could fail for want of room. Fail every operation in turn until one
    // reports the full disk through the status.
    bool reported = false;
    for (int64_t k = 1; k < 40 && !reported; ++k) {
      NewEngine();
      OpenWith(before);
      faults_->FailAt(k, platform::kDiskFull);
      uint8_t status = 77;
      try {
        engine_->IniWrite(key, value, status);
      } catch (const platform::EInOutError&) {
        continue;
      }
      if (status == platform::kDiskFull) {
        reported = true;
        EXPECT_EQ(Contents(), before) << "failing operation " << k;
      }
    }
    EXPECT_TRUE(reported);
  }
}

// ---- Keys that would answer for another key ----

TEST_F(IniFaultFix, AKeyHoldingAnEqualsSignIsRefused) {
  const std::string file = Lines({"[Main]", "Server1=irc.example.net:6697*Net", "[End]"});
  OpenWith(file);
  EXPECT_EQ(Set("Server1=evil", "v"), 9);
  EXPECT_EQ(Contents(), file);
  EXPECT_EQ(Get("Server1"), (Lookup{0, "irc.example.net:6697*Net"}));
  EXPECT_EQ(Set("Server1", "a=b"), 0);  // a value may hold one
  EXPECT_EQ(Get("Server1"), (Lookup{0, "a=b"}));
}

// ---- Another program's changes ----

// A second engine (a second Vantrelix) changes the file between two calls of
// the first, which must not write at its stale offset.
TEST_F(IniFaultFix, ChangesByAnotherEngineAreNoticed) {
  OpenWith(Lines({"[Main]", "Autostart=YES", "Server1=127.0.0.1:6697*One",
                  "Server2=127.0.0.2:6697*Two", "[End]"}));
  EXPECT_EQ(Get("Server1").status, 0);  // the read position is now after that line
  TIniEngine other(platform::NewSystemFile());
  uint8_t status = 77;
  other.IniOpen(Path(), status);
  ASSERT_EQ(status, 0);
  other.IniWrite("Autostart", "NO", status);  // one byte shorter
  ASSERT_EQ(status, 0);
  EXPECT_EQ(Set("Server2", "127.0.0.3:6697*Three"), 0);
  EXPECT_EQ(Set("Autostart", "YES"), 0);
  EXPECT_EQ(Contents(), Lines({"[Main]", "Autostart=YES", "Server1=127.0.0.1:6697*One",
                               "Server2=127.0.0.3:6697*Three", "[End]"}));
}

// ---- A file that may only be read ----

// Refused by the file's rights, or by another program holding it open.
TEST_F(IniFaultFix, AReadOnlyFileIsReadAndNeverWritten) {
  for (const int refusal : {int{platform::kAccessDenied}, int{platform::kSharingViolation}}) {
    NewEngine();
    const std::string file = Lines({"[Main]", "Port=6657", "[End]"});
    Put(file);
    faults_->FailAt(2, refusal);  // the open for writing
    EXPECT_EQ(Open(), 0) << refusal;
    EXPECT_TRUE(engine_->IniReadOnly()) << refusal;
    EXPECT_EQ(Get("Port"), (Lookup{0, "6657"})) << refusal;
    EXPECT_EQ(Set("Port", "1"), 5) << refusal;
    EXPECT_EQ(Set("New", "1"), 5) << refusal;
    EXPECT_EQ(Contents(), file) << refusal;
    EXPECT_EQ(Get("Port"), (Lookup{0, "6657"})) << refusal;
  }
}

TEST_F(IniFaultFix, AWritableFileIsNotReadOnly) {
  OpenWith(Lines({"[Main]", "[End]"}));
  EXPECT_FALSE(engine_->IniReadOnly());
}

// ---- Same-length values ----

// The number of file operations of a write must not grow with the file.
TEST_F(IniFaultFix, ASameLengthValueWritesOnlyItsBytes) {
  std::string big = Lines({"[Main]", "Autostart=YES", "Port=6657"});
  while (big.size() < 200000) big += "Server" + std::to_string(big.size()) + "=irc.example.net:6697*Net\r\n";
  OpenWith(big);
  for (const char* value : {"YES", "NO!", "NO!"}) {
    const int64_t before = faults_->Operations();
    EXPECT_EQ(Set("Autostart", value), 0);
    EXPECT_LT(faults_->Operations() - before, 20) << value;
  }
  big.replace(big.find("YES"), 3, "NO!");
  EXPECT_EQ(Contents(), big);
}

}  // namespace
