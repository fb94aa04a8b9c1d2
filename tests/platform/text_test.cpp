#include "platform/text/Markup.h"
#include "platform/text/Win1250.h"

#include <gtest/gtest.h>

using platform::FromWin1250;
using platform::ToWin1250;

TEST(Win1250, HungarianLettersCrossBothWays) {
  // "Árvíztűrő" in Windows-1250: the double-acute letters are its own.
  const std::string bytes = "\xC1rv\xEDzt\xFBr\xF5";
  const QString text = FromWin1250(bytes);
  EXPECT_EQ(text, QString::fromUtf8("Árvíztűrő"));
  EXPECT_EQ(ToWin1250(text), bytes);
}

TEST(Win1250, EveryByteRoundTrips) {
  // A value in the settings file may hold any byte; a trip through a widget
  // must not change it.
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const QString text = FromWin1250(one);
    ASSERT_EQ(text.size(), 1);
    EXPECT_EQ(ToWin1250(text), one) << "byte " << b;
  }
}

TEST(Win1250, UnassignedAndForeignCharacters) {
  EXPECT_EQ(FromWin1250("\x81\x98")[0].unicode(), 0x81);
  EXPECT_EQ(FromWin1250("\x81\x98")[1].unicode(), 0x98);
  EXPECT_EQ(ToWin1250(QString::fromUtf8("a€ж")), "a\x80?");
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
