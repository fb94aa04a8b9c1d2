// The code page crossing: the same table of cases on Linux (the code page's
// table) and on Windows (the system's code page 1250).
#include "platform/text/Markup.h"
#include "platform/text/Win1250.h"

#include <gtest/gtest.h>

using platform::Utf16FromWin1250;
using platform::Win1250FromUtf16;

TEST(Win1250, HungarianLettersCrossBothWays) {
  // "Árvíztűrő" in Windows-1250: the double-acute letters are its own.
  const std::string bytes = "\xC1rv\xEDzt\xFBr\xF5";
  const std::u16string text = Utf16FromWin1250(bytes);
  EXPECT_EQ(text, u"Árvíztűrő");
  EXPECT_EQ(Win1250FromUtf16(text), bytes);
}

TEST(Win1250, EveryByteRoundTrips) {
  // A value in the settings file may hold any byte; a trip through a widget
  // must not change it.
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::u16string text = Utf16FromWin1250(one);
    ASSERT_EQ(text.size(), 1u) << "byte " << b;
    EXPECT_EQ(Win1250FromUtf16(text), one) << "byte " << b;
  }
}

TEST(Win1250, CharactersOfTheUpperHalf) {
  const struct {
    unsigned char byte;
    char16_t unit;
  } rows[] = {
      {0x80, u'€'},    {0x8A, u'Š'},    {0x9A, u'š'}, {0xA3, u'Ł'}, {0xB3, u'ł'},
      {0xC8, u'Č'},    {0xD5, u'Ő'},    {0xDB, u'Ű'}, {0xF5, u'ő'}, {0xFB, u'ű'},
      {0xFF, u'\u02D9'},
      // The five codes the page leaves unassigned stand for the C1 controls.
      {0x81, 0x81},    {0x83, 0x83},    {0x88, 0x88}, {0x90, 0x90}, {0x98, 0x98},
  };
  for (const auto& row : rows) {
    const std::string one(1, static_cast<char>(row.byte));
    EXPECT_EQ(Utf16FromWin1250(one), std::u16string(1, row.unit)) << int(row.byte);
    EXPECT_EQ(Win1250FromUtf16(std::u16string(1, row.unit)), one) << int(row.byte);
  }
}

// What a notification body shows as written: markup's three bytes become
// entities (a server's certificate or a typed value may hold any of them),
// every other byte stays, Windows-1250 letters and quotes included.
TEST(Markup, EscapesWhatMarkupWouldRead) {
  const struct {
    const char* Text;
    const char* Escaped;
  } rows[] = {
      {"", ""},
      {"plain text: 127.0.0.1:6667 'x' \"y\"", "plain text: 127.0.0.1:6667 'x' \"y\""},
      {"<b>spoof</b>", "&lt;b&gt;spoof&lt;/b&gt;"},
      {"<a href='http://198.51.100.7/'>Click</a>", "&lt;a href='http://198.51.100.7/'&gt;Click&lt;/a&gt;"},
      {"&amp; &lt;", "&amp;amp; &amp;lt;"},
      {"szerver.p\xE9lda.hu <x>", "szerver.p\xE9lda.hu &lt;x&gt;"},
  };
  for (const auto& row : rows) EXPECT_EQ(platform::EscapeMarkup(row.Text), row.Escaped) << row.Text;
}

TEST(Win1250, ForeignCharactersBecomeQuestionMarksNotLookAlikes) {
  EXPECT_EQ(Win1250FromUtf16(u"a€ж"), "a\x80?");
  EXPECT_EQ(Win1250FromUtf16(u"ñ"), "?");  // not "n"
  EXPECT_EQ(Win1250FromUtf16(u""), "");
  EXPECT_EQ(Utf16FromWin1250(""), u"");
}

#ifndef _WIN32
TEST(Win1250Qt, QtTextsCrossAsTheTableSays) {
  const std::string bytes = "\xC1rv\xEDzt\xFBr\xF5\x81";
  const QString text = platform::FromWin1250(bytes);
  EXPECT_EQ(text, QString::fromUtf8("Árvíztűrő\u0081"));
  EXPECT_EQ(platform::ToWin1250(text), bytes);
  EXPECT_EQ(platform::ToWin1250(QString::fromUtf8("a€ж")), "a\x80?");
}
#else
TEST(Win1250Wide, WideTextsCrossAsTheTableSays) {
  const std::string bytes = "\xC1rv\xEDzt\xFBr\xF5\x81";
  EXPECT_EQ(platform::WideFromWin1250(bytes), L"Árvíztűrő\u0081");
  EXPECT_EQ(platform::Win1250FromWide(L"Árvíztűrő\u0081"), bytes);
}
#endif
