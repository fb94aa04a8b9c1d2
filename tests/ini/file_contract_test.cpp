// What every file of the system (PosixFile on Linux, WinFile on Windows)
// does alike: operations on a file not open, the pending-code model, and
// blocks, size, position, end and cut.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "platform/file/File.h"
#include "tests/TempFolder.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace platform;

namespace {

#ifdef _WIN32
// Under Windows the pending code for a negative position is the system's own; elsewhere it is
// kInvalidInput, which the check at 618 expects from SetPosition(-1).
constexpr int kNegativeSeek = ERROR_NEGATIVE_SEEK;
#else
constexpr int kNegativeSeek = kInvalidInput;
#endif

class SystemFileTest : public ::testing::Test {
 protected:
  SystemFileTest() : dir_(MakeTempFolder("file-contract")) {}
  ~SystemFileTest() override {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(SystemFileTest, EveryOperationOnAFileNotOpenFailsWith103) {
  const std::unique_ptr<File> owned = NewSystemFile();
  File& file = *owned;
  file.Bind(Path("x"));
  char buf[4] = {};
  // Each call runs on a file that is bound but never opened; TakeError after each both checks and
  // clears the code, so every call is judged alone.
  const std::function<void()> ops[] = {
      [&] { file.Close(); },          [&] { file.Size(); },
      [&] { file.SetPosition(0); },   [&] { file.AtEnd(); },
      [&] { file.ReadBlock(buf, 4); }, [&] { file.WriteBlock(buf, 4); },
      [&] { file.Cut(); },            [&] { file.Reserve(10); },
  };
  for (const auto& op : ops) {
    op();
    EXPECT_EQ(file.TakeError(), kFileNotOpen);
  }
}

TEST_F(SystemFileTest, AFailureStaysPendingThroughLaterSuccessUntilTakenOrRaised) {
  const std::unique_ptr<File> owned = NewSystemFile();
  File& file = *owned;
  file.Bind(Path("missing"));
  file.OpenExisting();  // fails: 2
  file.Bind(Path("made"));
  file.Create();  // succeeds
  file.WriteBlock("ab", 2);
  // The code from the failed open stays pending through Create and WriteBlock, which succeed
  // without replacing it; taking it clears it, so the next take gives 0.
  EXPECT_EQ(file.TakeError(), kFileNotFound);
  EXPECT_EQ(file.TakeError(), 0);

  file.SetPosition(-1);
  // A failed SetPosition leaves the file usable: Size still reports 2.
  EXPECT_EQ(file.Size(), 2);
  try {
    file.RaiseIfPending();
    FAIL() << "nothing raised";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, kNegativeSeek);
  }
  // RaiseIfPending threw once and cleared the code, so the second call finds nothing.
  EXPECT_NO_THROW(file.RaiseIfPending());
}

TEST_F(SystemFileTest, BlocksSizePositionEndAndCut) {
  const std::unique_ptr<File> owned = NewSystemFile();
  File& file = *owned;
  file.Bind(Path("f"));
  file.Create();
  EXPECT_EQ(file.WriteBlock("hello world", 11), 11);
  EXPECT_EQ(file.Size(), 11);
  EXPECT_TRUE(file.AtEnd());
  file.SetPosition(6);
  EXPECT_FALSE(file.AtEnd());
  char buf[16] = {};
  // From position 6 of 11 bytes only 5 remain, so asking for 16 gives 5.
  EXPECT_EQ(file.ReadBlock(buf, 16), 5);  // fewer at the end is no failure
  EXPECT_EQ(std::string(buf, 5), "world");
  // Position 20 of 11 bytes plus one written byte makes the size 21.
  file.SetPosition(20);  // writing past the end extends the file
  EXPECT_EQ(file.WriteBlock("!", 1), 1);
  EXPECT_EQ(file.Size(), 21);
  file.SetPosition(5);
  // Cut ends the file at the position, leaving "hello".
  file.Cut();
  EXPECT_EQ(file.Size(), 5);
  file.Close();
  EXPECT_EQ(file.TakeError(), 0);

  file.OpenExisting();  // keeps the content, at position 0
  EXPECT_EQ(file.ReadBlock(buf, 16), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  file.Create();  // empties it
  EXPECT_EQ(file.Size(), 0);
  EXPECT_EQ(file.TakeError(), 0);
}

TEST_F(SystemFileTest, ReserveGrowsWithZerosAndNeverShrinks) {
  const std::unique_ptr<File> owned = NewSystemFile();
  File& file = *owned;
  file.Bind(Path("f"));
  file.Create();
  file.WriteBlock("abc", 3);
  // Growing from 3 to 8 bytes fills 5 zeros; Reserve(2) then leaves the size at 8.
  file.Reserve(8);
  file.Reserve(2);
  EXPECT_EQ(file.TakeError(), 0);
  EXPECT_EQ(file.Size(), 8);
  char buf[8] = {};
  file.SetPosition(0);
  EXPECT_EQ(file.ReadBlock(buf, 8), 8);
  EXPECT_EQ(std::string(buf, 8), std::string("abc\0\0\0\0\0", 8));
}

TEST_F(SystemFileTest, TheStampChangesWithSizeOrTimeAndNeverMatchesAFailure) {
  const std::unique_ptr<File> owned = NewSystemFile();
  File& file = *owned;
  // A stamp taken on a file not open compares unequal even to another such stamp.
  EXPECT_FALSE(file.Stamp() == file.Stamp());  // not open
  file.Bind(Path("f"));
  file.Create();
  const FileStamp first = file.Stamp();
  EXPECT_TRUE(first == file.Stamp());
  file.WriteBlock("a", 1);
  EXPECT_FALSE(first == file.Stamp());
  const FileStamp grown = file.Stamp();
  // Same size, last write time an hour earlier: the stamp must still differ.
  std::filesystem::last_write_time(Path("f"),
                                   std::filesystem::last_write_time(Path("f")) - std::chrono::hours(1));
  EXPECT_FALSE(grown == file.Stamp());
  EXPECT_EQ(file.TakeError(), 0);
}

}  // namespace
