// The sixteen-bytes-at-a-time line search against the plain byte loop, on
// random buffers rich in line ends and key letters, with every kind of head.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

#include "ini/LineStart.h"

namespace {

TEST(LineStart, FastSearchGivesWhatThePlainLoopGives) {
  std::mt19937 random(20261217);
  const std::array<uint8_t, 10> common = {'\n', '\n', '\r', 's', 'S', 'a', '=', '[', 0xE1, 0xC1};
  const std::array<int, 8> heads = {-1, 'S', 'A', 'Z', '=', '[', 0xC1, 0};
  std::array<uint8_t, 512> buffer{};
  for (int round = 0; round < 200000; ++round) {
    const size_t filled = random() % 513;
    for (size_t i = 0; i < filled; ++i)
      buffer[i] = random() % 3 ? common[random() % common.size()] : static_cast<uint8_t>(random());
    const size_t room = filled == 0 ? 0 : random() % 2 ? filled : random() % (filled + 1);
    const int head = random() % 8 ? heads[random() % heads.size()]
                                  : ini::AsciiUpCase(static_cast<uint8_t>(random()));
    ASSERT_EQ(ini::FindLineStart(buffer.data(), room, filled, head),
              ini::FindLineStartPlain(buffer.data(), room, filled, head))
        << "round " << round << ", filled " << filled << ", room " << room << ", head " << head;
  }
}

// Fixed cases a reader can check by eye.
TEST(LineStart, FindsTheFirstLineThatMayHoldTheKey) {
  const std::string text = "[Main]\r\nAutostart=NO\r\nserver=x\r\nServer=y\r\n";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  EXPECT_EQ(ini::FindLineStart(bytes, text.size(), text.size(), 'S'), text.find("\nserver"));
  EXPECT_EQ(ini::FindLineStart(bytes, text.size(), text.size(), 'A'), text.find("\nAuto"));
  // The last LF's next byte is not in the buffer yet: it may begin the key.
  EXPECT_EQ(ini::FindLineStart(bytes, text.size(), text.size(), 'Q'), text.size() - 1);
  // A key that can never match stops only there.
  EXPECT_EQ(ini::FindLineStart(bytes, text.size(), text.size(), -1), text.size() - 1);
  // Within a shorter room nothing is found.
  EXPECT_EQ(ini::FindLineStart(bytes, 6, text.size(), 'S'), 6u);
}

}  // namespace
