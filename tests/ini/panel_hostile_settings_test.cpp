// The control panel on hostile settings files: it must start, load what it
// can, and on Exit keep every line of the user's that is not one of the six
// keys it writes.
#include <QApplication>
#include <QMessageBox>
#include <unordered_map>
#include <random>

#include "app/SettingsNotice.h"
#include "platform/file/FaultInjectingFile.h"
#include "platform/file/PosixFile.h"
#include "tests/app/SettingsFixture.h"

namespace {

const char* const kSixKeys[] = {"AUTOSTART=", "SYSTEMSTART=", "SERVER=", "PORT=", "SERVICEBIND=",
                                "SERVERNAME="};

bool IsKeyLine(const std::string& line) {
  std::string up = line.substr(0, 12);
  for (char& c : up)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  for (const char* key : kSixKeys)
    if (up.rfind(key, 0) == 0) return true;
  return false;
}

// The non-empty lines that are none of the six keys, counted; a line ends at
// a CR or an LF.
std::unordered_map<std::string, int> OtherLines(const std::string& file) {
  std::unordered_map<std::string, int> lines;
  size_t from = 0;
  while (from < file.size()) {
    size_t end = file.find_first_of("\r\n", from);
    if (end == std::string::npos) end = file.size();
    const std::string line = file.substr(from, end - from);
    if (!line.empty() && !IsKeyLine(line)) ++lines[line];
    from = end + 1;
  }
  return lines;
}

std::string Garbage(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes;
  for (size_t i = 0; i < n; ++i) bytes += static_cast<char>(random() & 0xFF);
  return bytes;
}

// Five of the six keys, with the Server value padded so that the lookups
// after it end near the 512-byte block's end.
std::string MissingKey(size_t pad) {
  return Lines({"[Main]", "Autostart=NO", "Systemstart=NO", "Server=" + std::string(pad, 's'),
                "ServiceBind=127.0.0.1", "ServerName=Net", "[End]"});
}

std::string FiftyMegabytes() {
  std::string file = Lines({"[Main]", "Autostart=NO", "Systemstart=NO", "Server=irc.example.net",
                            "Port=6697", "ServiceBind=127.0.0.1", "ServerName=Net"});
  file.reserve(50u << 20);
  for (int i = 0; file.size() < (50u << 20); ++i)
    file += "Note" + std::to_string(i) + "=a line of the user's own, kept as it is\r\n";
  return file + "[End]\r\n";
}

struct HostileFile {
  const char* name;
  std::string bytes;
};

std::vector<HostileFile> HostileFiles() {
  std::vector<HostileFile> rows = {
      {"BinaryGarbage", Garbage(3000, 1)},
      {"GarbageAfterAMainLine", Lines({"[Main]"}) + Garbage(5000, 2)},
      {"NulBytes", Lines({"[Main]"}) + std::string("Port=66\0\0", 9) + "\r\n" +
                       std::string("\0\0\0note\0", 8) + "\r\n" + Lines({"[End]"})},
      {"ValuesOver255Bytes", Lines({"[Main]", "ServerName=" + std::string(600, 'n'),
                                    "Server=" + std::string(300, 's'), "keep me", "[End]"})},
      {"LineFeedOnly", "[Main]\nAutostart=NO\nPort=6697\nmy own note\nServers=1\n"
                       "Server1=irc.example.net:6697*Net\n[End]\n"},
      {"CarriageReturnOnly", "[Main]\rPort=6697\rmy own note\r[End]\r"},
      {"OneLineWithoutEnd", "[Main]"},
  };
  for (size_t pad : {360, 400, 430, 440, 450, 460, 470, 480, 490})
    rows.push_back({"MissingKeyBeforeABlocksEnd", MissingKey(pad)});
  return rows;
}

class HostileSettingsTest : public SettingsTest {
 protected:
  void StartAndExit(const HostileFile& row);
};

TEST_F(HostileSettingsTest, ThePanelStartsAndExitKeepsTheUsersOtherLines) {
  for (const HostileFile& row : HostileFiles()) StartAndExit(row);
}

TEST_F(HostileSettingsTest, AFiftyMegabyteFile) { StartAndExit({"FiftyMegabytes", FiftyMegabytes()}); }

void HostileSettingsTest::StartAndExit(const HostileFile& row) {
  SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(row.bytes.size()) + " bytes");
  WriteFile(row.bytes);
  NextRun();  // a fresh engine and form over this file
  const TFields loaded = Fields();
  Form1->SpeedButton2.Click();  // Exit
  EXPECT_TRUE(TestApp().Terminated());
  const std::string after = ReadFile();
  const auto before_lines = OtherLines(row.bytes);
  const auto after_lines = OtherLines(after);
  for (const auto& [line, count] : before_lines) {
    const auto it = after_lines.find(line);
    ASSERT_TRUE(it != after_lines.end() && it->second >= count)
        << "lost: \"" << line.substr(0, 80) << "\"";
  }
  // The next run shows the six keys as Exit wrote them.
  NextRun();
  EXPECT_EQ(Fields(), loaded);
  TestApp().Boxes.clear();
}

// Write access refused: the keys load, the notice comes once, Exit changes nothing.
TEST_F(HostileSettingsTest, AReadOnlyFileLoadsAndSaysChangesWillNotBeSaved) {
  const std::string file = Lines({"[Main]", "Port=6697", "ServerName=Net", "[End]"});
  WriteFile(file);
  auto faults = std::make_unique<platform::FaultInjectingFile>(std::make_unique<platform::PosixFile>());
  faults->FailAt(2, platform::kAccessDenied);  // the open for writing
  TheIniEngine() = TIniEngine(std::move(faults));
  Create();
  EXPECT_EQ(Form1->Edit3.Text(), "6697");
  EXPECT_EQ(Form1->Edit1.Text(), "Net");
  const auto notice_shown = [] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(widget) && widget->isVisible()) return true;
    return false;
  };
  EXPECT_TRUE(ProcessEventsUntil(notice_shown));
  int notices = 0;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
      EXPECT_EQ(box->text().toStdString(), kReadOnlyNotice);
      EXPECT_EQ(box->windowTitle().toStdString(), "Vantrelix");
      ++notices;
    }
  EXPECT_EQ(notices, 1);
  Form1->SpeedButton2.Click();
  EXPECT_TRUE(TestApp().Terminated());
  EXPECT_EQ(IniStatus, 5);
  EXPECT_EQ(ReadFile(), file);
}

// Neither written nor read (another program holds it, on Windows): the
// defaults show, one notice says nothing will be kept, Exit changes nothing.
TEST_F(HostileSettingsTest, AFileThatCannotBeOpenedSaysChangesWillNotBeSaved) {
  const std::string file = Lines({"[Main]", "Port=6697", "[End]"});
  WriteFile(file);
  auto faults = std::make_unique<platform::FaultInjectingFile>(std::make_unique<platform::PosixFile>());
  faults->FailAt(2, platform::kAccessDenied);  // the open for writing
  faults->FailAt(3, platform::kAccessDenied);  // and the one for reading
  TheIniEngine() = TIniEngine(std::move(faults));
  Create();
  EXPECT_EQ(Form1->Edit3.Text(), "6657");
  const auto notices = [] {
    std::vector<std::string> texts;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
        texts.push_back(box->text().toStdString());
    return texts;
  };
  EXPECT_TRUE(ProcessEventsUntil([&] { return !notices().empty(); }));
  EXPECT_EQ(notices(), std::vector<std::string>{kUnopenedNotice});
  Form1->SpeedButton2.Click();
  EXPECT_TRUE(TestApp().Terminated());
  EXPECT_EQ(ReadFile(), file);
}

TEST_F(HostileSettingsTest, AWritableFileGivesNoNotice) {
  WriteFile(Lines({"[Main]", "Port=6697", "[End]"}));
  Create();
  QCoreApplication::processEvents();
  for (QWidget* widget : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<QMessageBox*>(widget) && widget->isVisible());
}

}  // namespace
