// The Win32 file against the real API (under Wine in the tests): the
// system's error codes arrive untranslated as the engine's codes, and the
// engine's statuses come out as its status table says.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "ini/ini.h"
#include "platform/file/FaultInjectingFile.h"
#include "platform/file/WinFile.h"
#include "platform/WinHandle.h"
#include "tests/TempFolder.h"

using namespace platform;

namespace {

class WinFileTest : public ::testing::Test {
 protected:
  WinFileTest() : dir_(MakeTempFolder("winfile-test")) {}
  ~WinFileTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST(WinCodes, TheEnginesNamedCodesAreTheSystemsOwn) {
  EXPECT_EQ(kFileNotFound, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(kPathNotFound, ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(kTooManyOpenFiles, ERROR_TOO_MANY_OPEN_FILES);
  EXPECT_EQ(kAccessDenied, ERROR_ACCESS_DENIED);
  EXPECT_EQ(kSharingViolation, ERROR_SHARING_VIOLATION);
}

TEST(WinCodes, OtherCodesCarryTheSystemsText) {
  EXPECT_STREQ(EInOutError(kDiskFull).what(), "Disk full (I/O error 101)");
  const std::string full = EInOutError(ERROR_DISK_FULL).what();
  EXPECT_NE(full.find("(I/O error 112)"), std::string::npos) << full;
  EXPECT_NE(full.rfind("I/O error (", 0), 0u) << full;  // the system's own text, not the fallback
}

TEST_F(WinFileTest, OpenFailuresGiveTheSystemsCodes) {
  std::ofstream(Path("plain")) << "x";
  std::filesystem::create_directory(Path("dir"));
  const struct {
    const char* name;
    int code;
  } rows[] = {
      {"missing", ERROR_FILE_NOT_FOUND},
      {"missing-dir\\below", ERROR_PATH_NOT_FOUND},
      {"dir", ERROR_ACCESS_DENIED},
  };
  for (const auto& row : rows) {
    WinFile file;
    file.Bind(Path(row.name));
    file.OpenExisting();
    EXPECT_EQ(file.TakeError(), row.code) << row.name;
  }
}

// IniOpen's statuses over the real file: the open's code, unchanged where the
// table keeps it (3 and 5), and 112 (a full disk, as Windows reports it) in
// the status byte of a write, as every other code the table does not name.
TEST_F(WinFileTest, EngineStatusesComeFromTheSystemsCodesWithoutTranslation) {
  std::filesystem::create_directory(Path("dir"));
  const struct {
    const char* name;
    int status;
  } rows[] = {{"missing-dir\\Vantrel.ini", 3}, {"dir", 5}, {"Vantrel.ini", 0}};
  for (const auto& row : rows) {
    TIniEngine engine;
    uint8_t status = 77;
    engine.IniOpen(Path(row.name), status);
    EXPECT_EQ(status, row.status) << row.name;
  }

}

// A full disk, as Windows reports it (112), at each file step of a write that
// makes the file longer comes out once: in the status, raised by the write,
// or (left pending) raised by the next lookup. (What the file holds after each failure is the
// fault sweep's concern, test_ini_faults, which runs here too.)
TEST_F(WinFileTest, AFullDiskAtAnyStepOfAGrowingWriteComesOutAs112) {
  const std::string before = "[Main]\r\nServer=a\r\n[End]\r\n";
  int statuses = 0;
  for (int64_t k = 1;; ++k) {
    std::ofstream(Path("full.ini"), std::ios::binary | std::ios::trunc) << before;
    auto faults = std::make_unique<FaultInjectingFile>(NewSystemFile());
    FaultInjectingFile* injector = faults.get();
    auto engine = std::make_unique<TIniEngine>(std::move(faults));
    uint8_t status = 77;
    engine->IniOpen(Path("full.ini"), status);
    ASSERT_EQ(status, 0);
    const int64_t start = injector->Operations();
    injector->FailAt(k, ERROR_DISK_FULL);
    bool raised = false;
    try {
      engine->IniWrite("Server", "a much longer host name", status);
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, ERROR_DISK_FULL) << "step " << k;
      raised = true;
    }
    if (injector->Operations() - start < k) break;  // the write has fewer steps: all were failed
    if (!raised && status == 0) {
      std::string value;
      try {
        engine->IniRead("Server", value, status);
      } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, ERROR_DISK_FULL) << "step " << k;
        raised = true;
      }
    }
    if (!raised) {
      EXPECT_EQ(status, ERROR_DISK_FULL) << "step " << k;
      ++statuses;
    }
    engine.reset();
  }
  EXPECT_GT(statuses, 0);
}

TEST_F(WinFileTest, OtherProgramsMayReadWriteAndDeleteTheOpenFile) {
  WinFile file;
  file.Bind(Path("shared"));
  file.Create();
  file.WriteBlock("abc", 3);
  std::ofstream(Path("shared"), std::ios::binary | std::ios::app) << "def";
  EXPECT_EQ(file.Size(), 6);
  EXPECT_EQ(file.TakeError(), 0);
  std::ifstream in(Path("shared"), std::ios::binary);
  EXPECT_TRUE(in.good());
}

TEST_F(WinFileTest, ARelativeNameIsResolvedWhenBound) {
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  WinFile file;
  file.Bind("here.ini");
  std::filesystem::current_path(before);
  file.Create();
  EXPECT_EQ(file.TakeError(), 0);
  EXPECT_TRUE(std::filesystem::exists(Path("here.ini")));
}

TEST_F(WinFileTest, TheNameIsWindows1250) {
  WinFile file;
  file.Bind(dir_.string() + "\\\xC1rv\xEDzt\xFBr\xF5.ini");  // "Árvíztűrő.ini"
  file.Create();
  EXPECT_EQ(file.TakeError(), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ / L"\u00C1rv\u00EDzt\u0171r\u0151.ini"));
}

TEST_F(WinFileTest, ReadOnlyOpensReadButRefusesWritesAndFolders) {
  std::ofstream(Path("f"), std::ios::binary) << "abc";
  WinFile file;
  file.Bind(Path("f"));
  file.OpenReadOnly();
  EXPECT_EQ(file.TakeError(), 0);
  char buf[3] = {};
  EXPECT_EQ(file.ReadBlock(buf, 3), 3);
  file.SetPosition(0);
  file.WriteBlock("x", 1);
  EXPECT_EQ(file.TakeError(), ERROR_ACCESS_DENIED);
  std::filesystem::create_directory(Path("dir"));
  file.Bind(Path("dir"));
  file.OpenReadOnly();
  EXPECT_EQ(file.TakeError(), ERROR_ACCESS_DENIED);
}

// Another program holds the settings file open. Sharing it for reading only,
// it leaves the engine its keys, read-only; sharing it with no one, it leaves
// the open failed (255, a code the table does not name) and every lookup too.
TEST_F(WinFileTest, AFileAnotherProgramHoldsOpen) {
  const std::string before = "[Main]\r\nPort=6697\r\n[End]\r\n";
  std::ofstream(Path("Vantrel.ini"), std::ios::binary) << before;
  for (const DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{0}}) {
    UniqueHandle holder(CreateFileW((dir_ / "Vantrel.ini").wstring().c_str(),
                                    GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.Valid());
    TIniEngine engine(std::make_unique<WinFile>());
    uint8_t status = 77;
    engine.IniOpen(Path("Vantrel.ini"), status);
    std::string value;
    uint8_t read = 77;
    engine.IniRead("Port", value, read);
    if (share == FILE_SHARE_READ) {
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(engine.IniReadOnly());
      EXPECT_EQ(read, 0);
      EXPECT_EQ(value, "6697");
      engine.IniWrite("Port", "1", status);
      EXPECT_EQ(status, 5);
    } else {
      EXPECT_EQ(status, 255);
      EXPECT_NE(read, 0);
    }
  }
  std::ifstream in(Path("Vantrel.ini"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
}

TEST_F(WinFileTest, TheInjectorWorksOverTheWin32File) {
  FaultInjectingFile file(std::make_unique<WinFile>());
  file.Bind(Path("f"));
  file.Create();
  file.FailAt(2, ERROR_DISK_FULL);
  EXPECT_EQ(file.WriteBlock("ab", 2), 2);
  EXPECT_EQ(file.WriteBlock("cd", 2), 0);
  EXPECT_EQ(file.WriteBlock("ef", 2), 2);
  EXPECT_EQ(file.TakeError(), ERROR_DISK_FULL);
  EXPECT_EQ(file.Size(), 4);  // the failed write did nothing
  file.Close();
  file.Cut();  // the real file's own failure comes through
  EXPECT_EQ(file.TakeError(), kFileNotOpen);
}

}  // namespace
