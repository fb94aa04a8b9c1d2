// The file layer: its error codes, the pending-code model, the real file and the fault injector.
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "platform/file/FaultInjectingFile.h"
#include "platform/file/PosixFile.h"

using namespace platform;

namespace {

// Several system errors share one code, e.g. ENOSPC and EDQUOT both give 101.
TEST(IoCode, TableMapsTheSystemsErrors) {
  const struct {
    int err, code;
  } rows[] = {
      {ENOENT, 2},   {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4},  {ENFILE, 4},
      {EACCES, 5},   {EPERM, 5},   {EROFS, 5},        {EISDIR, 5},  {ENOSPC, 101},
      {EDQUOT, 101}, {EBADF, 103}, {EINVAL, 106},
  };
  for (const auto& row : rows) EXPECT_EQ(IoCodeFromErrno(row.err), row.code) << row.err;
}

// Every errno from 1 to 255 without a named code must map above 255 with a nonzero low byte, so a
// status kept in one byte never reads as 0.
TEST(IoCode, OtherErrorsKeepCodesOfTheirOwnThatNeverReadAsSuccess) {
  const std::set<int> named{2, 3, 4, 5, 101, 103, 106};
  for (int err = 1; err < 256; ++err) {
    const int code = IoCodeFromErrno(err);
    if (named.count(code)) continue;
    EXPECT_GT(code, 255) << err;
    EXPECT_NE(code & 0xFF, 0) << err;
  }
  EXPECT_EQ(IoCodeFromErrno(EIO), kErrnoCodeBase + EIO);
}

TEST(EInOutError, CarriesTheCodeAndTheSystemsText) {
  EXPECT_EQ(EInOutError(101).ErrorCode, 101);
  EXPECT_STREQ(EInOutError(101).what(), "Disk full (I/O error 101)");
  // The text is the system's message followed by the code in parentheses.
  EXPECT_STREQ(EInOutError(kErrnoCodeBase + EIO).what(), "Input/output error (I/O error 261)");
}

class FileTest : public ::testing::Test {
 protected:
  FileTest() {
    std::string templ = (std::filesystem::temp_directory_path() / "file-test-XXXXXX").string();
    dir_ = mkdtemp(templ.data());
  }
  ~FileTest() override { std::filesystem::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(FileTest, OtherProcessesMayReadAndWriteTheOpenFile) {
  PosixFile file;
  file.Bind(Path("shared"));
  file.Create();
  file.WriteBlock("abc", 3);
  // A second writer appends through its own handle while the file is open; Size sees all 6 bytes.
  std::ofstream(Path("shared"), std::ios::binary | std::ios::app) << "def";
  EXPECT_EQ(file.Size(), 6);
  EXPECT_EQ(file.TakeError(), 0);
}

TEST_F(FileTest, ARelativeNameIsResolvedWhenBound) {
  const auto before = std::filesystem::current_path();
  // The path is resolved at Bind: the directory changes back before Create, yet the file lands in
  // dir_.
  std::filesystem::current_path(dir_);
  PosixFile file;
  file.Bind("here.ini");
  std::filesystem::current_path(before);
  file.Create();
  EXPECT_EQ(file.TakeError(), 0);
  EXPECT_TRUE(std::filesystem::exists(Path("here.ini")));
}

TEST_F(FileTest, OpenFailuresGiveTheirCodes) {
  std::ofstream(Path("plain")) << "x";
  std::filesystem::create_directory(Path("dir"));
  const struct {
    const char* name;
    int code;
  } rows[] = {{"missing", kFileNotFound}, {"plain/below", kPathNotFound}, {"dir", kAccessDenied}};
  for (const auto& row : rows) {
    PosixFile file;
    file.Bind(Path(row.name));
    file.OpenExisting();
    EXPECT_EQ(file.TakeError(), row.code) << row.name;
  }
}

TEST(PosixFileDevice, AFullDiskGives101) {
  PosixFile file;
  // /dev/full opens without error but refuses every write with ENOSPC, which maps to kDiskFull.
  file.Bind("/dev/full");
  file.OpenExisting();
  ASSERT_EQ(file.TakeError(), 0);
  file.WriteBlock("x", 1);
  EXPECT_EQ(file.TakeError(), kDiskFull);
}

TEST_F(FileTest, TheInjectorFailsTheChosenOperationAndPassesTheRest) {
  auto inner = std::make_unique<PosixFile>();
  FaultInjectingFile file(std::move(inner));
  file.Bind(Path("f"));
  file.Create();
  // Counting from here, the first write passes, the second fails without writing (returns 0), the
  // third passes again; the size 4 shows the failed write left nothing.
  file.FailAt(2, kDiskFull);  // the second operation from now
  EXPECT_EQ(file.WriteBlock("ab", 2), 2);
  EXPECT_EQ(file.WriteBlock("cd", 2), 0);
  EXPECT_EQ(file.WriteBlock("ef", 2), 2);
  EXPECT_EQ(file.TakeError(), kDiskFull);
  EXPECT_EQ(file.Size(), 4);  // the failed write did nothing
  EXPECT_EQ(file.Operations(), 6);

  file.Close();
  // After Close the injector is idle, so Cut's kFileNotOpen comes from the wrapped file.
  file.Cut();  // the real file's own failure comes through
  EXPECT_EQ(file.TakeError(), kFileNotOpen);
}

TEST_F(FileTest, ReadOnlyOpensReadButRefuseWritesAndFolders) {
  std::ofstream(Path("f"), std::ios::binary) << "abc";
  PosixFile file;
  file.Bind(Path("f"));
  file.OpenReadOnly();
  EXPECT_EQ(file.TakeError(), 0);
  char buf[3] = {};
  EXPECT_EQ(file.ReadBlock(buf, 3), 3);
  file.SetPosition(0);
  file.WriteBlock("x", 1);
  // A read-only descriptor refuses writes with EBADF, which maps to kFileNotOpen.
  EXPECT_EQ(file.TakeError(), kFileNotOpen);  // EBADF: not open for writing
  std::filesystem::create_directory(Path("dir"));
  file.Bind(Path("dir"));
  file.OpenReadOnly();
  EXPECT_EQ(file.TakeError(), kAccessDenied);
}

}  // namespace
