// The saved server list: the count conversion, loading at creation, the
// Save button and how the list is written back.
#include <climits>

#include "QtControls.h"
#include "SettingsFixture.h"
#include "platform/vcl/SysUtils.h"

// ---- the count conversion

TEST(StrToInt, SignedThirtyTwoBitWholeNumbers) {
  const struct {
    const char* Text;
    std::int32_t Value;
  } good[] = {
      {"0", 0},           {"2", 2},          {" 2", 2},        {"   -5", -5},   {"+3", 3},
      {"007", 7},         {"-0", 0},         {"2147483647", INT32_MAX},        {"-2147483648", INT32_MIN},
      {"$1F", 31},        {"$ff", 255},      {" $A", 10},      {"$7FFFFFFF", INT32_MAX},
      {"$FFFFFFFF", -1},  {"$80000000", INT32_MIN},             {"$000000001", 1},
  };
  for (const auto& c : good) EXPECT_EQ(StrToInt(c.Text), c.Value) << c.Text;

  const char* bad[] = {"",    " ",   "abc", "2 ", "1a", "\t1", "-",   "+",          "+-1",
                       "- 5", "$",   "$G",  "-$1", "0x1F", "1e3", "1.0", "2147483648", "-2147483649",
                       "$100000000", "99999999999999999999999", "$ 1", "1,000"};
  for (const char* text : bad) {
    try {
      StrToInt(text);
      ADD_FAILURE() << "converted: '" << text << "'";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.what(), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
}

// ---- entry host and port

TEST(EntryHostAndPort, SampleEntries) {
  const struct {
    const char* Entry;
    const char* Host;
    const char* Port;  // nullptr: not fixed
  } cases[] = {
      {"host:6667*desc", "host", "6667"}, {"host:6667", "host", "6667"}, {"host:6667*", "host", "6667"},
      {"host:*desc", "host", ""},         {"host:6", "host", nullptr},   {"host:", "host", nullptr},
      {"host", "host", nullptr},          {":6667*x", ":", nullptr},     {"a:b*", "a", "b"},
      {"h:1:2*d", "h", "1:2"},            {"host:66*a*b", "host", "66"}, {"a*b:c*d", "a*b", "c"},
      {"", "", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EntryHost(c.Entry), c.Host) << c.Entry;
    if (c.Port) {
      EXPECT_EQ(EntryPort(c.Entry), c.Port) << c.Entry;
    }
  }
}

// ---- loading

namespace {

struct TCountCase {
  const char* Count;  // the "Servers" value; nullptr: no such line
  bool WithSecond;    // the line of position 2 stands in the file
  std::vector<std::string> Items;
  const char* Box;  // the error box's text, or nullptr for none
  friend void PrintTo(const TCountCase& C, std::ostream* Out) {
    *Out << "Servers=" << (C.Count ? C.Count : "(none)") << (C.WithSecond ? "" : " without Server2");
  }
};

const TCountCase kCountCases[] = {
    {nullptr, true, {}, nullptr},
    {"abc", true, {}, "'abc' is not a valid integer value."},
    {"0", true, {}, nullptr},
    {"-1", true, {}, nullptr},
    {" 2", true, {"a:1*A", "b:2*B"}, nullptr},
    {"2 ", true, {}, "'2 ' is not a valid integer value."},
    {"", true, {}, "'' is not a valid integer value."},
    {"$1F", true, {"a:1*A", "b:2*B", "c:3*C"}, nullptr},
    {"$FFFFFFFF", true, {}, nullptr},
    {"2147483648", true, {}, "'2147483648' is not a valid integer value."},
    {"3", false, {"a:1*A", "c:3*C"}, nullptr},
};

}  // namespace

class CountTest : public SettingsTest, public ::testing::WithParamInterface<TCountCase> {};

TEST_P(CountTest, LoadsTheCountedEntriesOrShowsTheConversionError) {
  const TCountCase& c = GetParam();
  std::string file = Lines({"[Main]", "Server=irc.example.net", "Port=6697", "Autostart=YES"});
  if (c.Count) file += Lines({std::string("Servers=") + c.Count});
  file += Lines({"Server1=a:1*A"});
  if (c.WithSecond) file += Lines({"Server2=b:2*B"});
  file += Lines({"Server3=c:3*C", "[End]"});
  WriteFile(file);
  Create();
  EXPECT_EQ(Items(), c.Items);
  EXPECT_EQ(BoxTexts(), c.Box ? std::vector<std::string>{c.Box} : std::vector<std::string>{});
  // The main keys are in either way, and the text is the "Server" value.
  EXPECT_EQ(Form1->ComboBox1.Text(), "irc.example.net");
  EXPECT_EQ(Form1->Edit3.Text(), "6697");
  EXPECT_TRUE(Form1->CheckBox1.Checked());
}

INSTANTIATE_TEST_SUITE_P(Counts, CountTest, ::testing::ValuesIn(kCountCases),
                         [](const ::testing::TestParamInfo<TCountCase>& Info) {
                           return "Row" + std::to_string(Info.index);
                         });

// ---- the Save button

class SaveTest : public SettingsTest {
 protected:
  // Loads a list of entries, then sets the fields the Save button takes.
  void Load(std::vector<std::string> Entries) {
    std::string file = "[Main]\r\nServers=" + std::to_string(Entries.size()) + "\r\n";
    for (size_t i = 0; i < Entries.size(); ++i)
      file += "Server" + std::to_string(i + 1) + "=" + Entries[i] + "\r\n";
    WriteFile(file + "[End]\r\n");
    Create();
  }
  static void Save(const std::string& Host, const std::string& Port, const std::string& Description) {
    Form1->ComboBox1.SetText(Host);
    Form1->Edit3.SetText(Port);
    Form1->Edit1.SetText(Description);
    Form1->SpeedButton7.Click();
  }
};

TEST_F(SaveTest, IntoAnEmptyList) {
  Create();
  Save(kTestHost, "6657", "Server Description");
  EXPECT_EQ(Items(), std::vector<std::string>{"192.0.2.10:6657*Server Description"});
  EXPECT_EQ(Form1->ComboBox1.Text(), kTestHost);
  // Server1 first, then the count: the newer key's line stands first.
  EXPECT_EQ(ReadFile(),
            Lines({"[Main]", "Servers=1", "Server1=192.0.2.10:6657*Server Description", "[End]"}));
  EXPECT_TRUE(TestApp().Boxes.empty());
}

// The placeholder's blanks would become arguments of the tunnel once the
// entry is picked and started: the same check as a start refuses it.
TEST_F(SaveTest, TheDesignFieldsAreRefused) {
  Create();
  Form1->SpeedButton7.Click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Type the IRC server's address first."});
  EXPECT_TRUE(Items().empty());
  EXPECT_EQ(Form1->ComboBox1.Text(), "Pick Another Server");
  EXPECT_EQ(ReadFile(), "");
}

TEST_F(SaveTest, SameHostInAnotherCaseAndSamePortReplacesInPlace) {
  Load({"first:1*F", "IRC.Example.Net:6697*Old", "last:2*L"});
  Save("irc.example.NET", "6697", "New");
  EXPECT_EQ(Items(), (std::vector<std::string>{"first:1*F", "irc.example.NET:6697*New", "last:2*L"}));
  EXPECT_EQ(ReadFile(), Lines({"[Main]", "Servers=3", "Server1=first:1*F", "Server2=irc.example.NET:6697*New",
                               "Server3=last:2*L", "[End]"}));
}

TEST_F(SaveTest, SameHostOnAnotherPortAppends) {
  Load({"irc.example.net:6697*A"});
  Save("irc.example.net", "7000", "B");
  EXPECT_EQ(Items(), (std::vector<std::string>{"irc.example.net:6697*A", "irc.example.net:7000*B"}));
  EXPECT_EQ(ReadFile(), Lines({"[Main]", "Server2=irc.example.net:7000*B", "Servers=2",
                               "Server1=irc.example.net:6697*A", "[End]"}));
}

TEST_F(SaveTest, OnlyTheFirstOfTwoEqualEntriesIsReplaced) {
  Load({"h:1*x", "h:1*x"});
  Save("H", "1", "y");
  EXPECT_EQ(Items(), (std::vector<std::string>{"H:1*y", "h:1*x"}));
}

TEST_F(SaveTest, WholeEntryTypedIsTakenWholeAndTheTextIsSetBack) {
  Load({"h:6657*old"});
  // Not applied: the host part of the typed text matches, with the port field.
  Save("h:9*typed", "6657", "d");
  EXPECT_EQ(Items(), std::vector<std::string>{"h:9*typed:6657*d"});
  EXPECT_EQ(Form1->ComboBox1.Text(), "h:9*typed");
}

TEST_F(SaveTest, PickedEntryReplacedKeepsTheHostInTheText) {
  Load({"irc.example.net:6697*Example", "b:2*B"});
  // Pick the first entry as the user would, which applies it.
  Combo(Form1->ComboBox1)->activated(0);
  ASSERT_EQ(Form1->ComboBox1.Text(), "irc.example.net");
  ASSERT_EQ(Form1->Edit3.Text(), "6697");
  Form1->Edit1.SetText("Renamed");
  Form1->SpeedButton7.Click();
  EXPECT_EQ(Items(), (std::vector<std::string>{"irc.example.net:6697*Renamed", "b:2*B"}));
  EXPECT_EQ(Form1->ComboBox1.Text(), "irc.example.net");
}

TEST_F(SaveTest, SavingDropsAPendingTimerAction) {
  Create();
  Form1->ComboBox1.SetText(kTestHost);
  ScheduleTimerAction(2);
  Form1->SpeedButton7.Click();
  EXPECT_FALSE(Form1->Timer1->Enabled());
  QCoreApplication::processEvents();
  EXPECT_TRUE(Process.CommandLines.empty());
}

TEST_F(SaveTest, MissingMiddleKeyThenSaveRenumbersAndLeavesTheOldLine) {
  WriteFile(Lines({"[Main]", "Servers=3", "Server1=a:1*A", "Server3=c:3*C", "[End]"}));
  Create();
  ASSERT_EQ(Items(), (std::vector<std::string>{"a:1*A", "c:3*C"}));
  Save("A", "1", "new");
  EXPECT_EQ(ReadFile(), Lines({"[Main]", "Server2=c:3*C", "Servers=2", "Server1=A:1*new", "Server3=c:3*C",
                               "[End]"}));
  // The next run loads the two, and the old line of position 3 is not read.
  NextRun();
  EXPECT_EQ(Items(), (std::vector<std::string>{"A:1*new", "c:3*C"}));
}

TEST_F(SaveTest, NextRunShowsTheSavedListAndTheMainKeys) {
  Create();
  Save("irc.libera.chat", "6697", "Libera");
  Save("irc.oftc.net", "6697", "OFTC");
  Form1->SpeedButton2.Click();
  NextRun();
  EXPECT_EQ(Items(), (std::vector<std::string>{"irc.libera.chat:6697*Libera", "irc.oftc.net:6697*OFTC"}));
  EXPECT_EQ(Form1->ComboBox1.Text(), "irc.oftc.net");
  EXPECT_EQ(Form1->Edit3.Text(), "6697");
  EXPECT_EQ(Form1->Edit1.Text(), "OFTC");
}
