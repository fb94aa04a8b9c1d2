// Fails each file step of a write in turn: the write must not crash, the
// failure must come out (as the write's status, raised by the write, or
// raised by the next lookup when it was left pending), and no byte of the
// rest of the file may be lost unless it was moved first.
#include <cerrno>
#include <optional>

#include "tests/ini/IniFixture.h"

namespace {

std::string Filler(size_t n) {
  std::string s;
  unsigned seed = 7;
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s += (i % 50 == 48) ? '\r' : (i % 50 == 49) ? '\n' : "abcdefghijklmnopqrstuvwxyz0123"[(seed >> 16) % 30];
  }
  return s;
}

// The file is head + span + tail before the write and head + text + tail after it.
struct Splice {
  const char* name;
  std::string head, span, text, tail;
  std::string key;
  std::string value;
};

const Splice kSplices[] = {
    {"ShrinkingAcrossBlocks", Lines({"[Main]"}) + "K=", std::string(700, 'o'), "short",
     "\r\n" + Filler(1500) + Lines({"[End]"}), "K", "short"},
    {"GrowingAcrossBlocks", Lines({"[Main]"}) + "K=", "abc", std::string(900, 'n'),
     "\r\n" + Filler(1500) + Lines({"[End]"}), "K", std::string(900, 'n')},
    {"Inserting", Lines({"[Main]"}), "", Lines({"New=value"}), Filler(1500) + Lines({"[End]"}),
     "New", "value"},
};

// Disk full, and an I/O error (a code without a name of its own).
const int kCodes[] = {platform::kDiskFull, platform::kErrnoCodeBase + EIO};

struct Outcome {
  std::optional<int> raised;
  int status = 77;
};

class IniFaultSweep : public IniFixture {
 protected:
  // Operations the write takes when nothing fails.
  int64_t CountOperations(const std::string& before, const std::string& key,
                          const std::string& value) {
    NewEngine();
    OpenWith(before);
    const int64_t start = faults_->Operations();
    EXPECT_EQ(Set(key, value), 0);
    return faults_->Operations() - start;
  }

  Outcome FailedWrite(const std::string& before, const std::string& key, const std::string& value,
                      int64_t k, int code) {
    NewEngine();
    OpenWith(before);
    faults_->FailAt(k, code);
    Outcome out;
    uint8_t status = 77;
    try {
      engine_->IniWrite(key, value, status);
    } catch (const platform::EInOutError& e) {
      out.raised = e.ErrorCode;
    }
    out.status = status;
    return out;
  }

  // The failure came out once, in one of the ways the engine reports it.
  void ExpectReported(const Outcome& out, int code) {
    if (out.raised) {
      EXPECT_EQ(*out.raised, code);
    } else if (out.status != 0) {
      EXPECT_EQ(out.status, code & 0xFF);
    } else {
      try {  // left pending by the last steps: the next raising step reports it
        Get("K");
        ADD_FAILURE() << "the failure was lost";
      } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, code);
      }
    }
  }
};

TEST_F(IniFaultSweep, SplicesLoseNoByteThatWasNeverMoved) {
  for (const Splice& s : kSplices) {
    const std::string before = s.head + s.span + s.tail;
    const std::string after = s.head + s.text + s.tail;
    const int64_t n = CountOperations(before, s.key, s.value);
    ASSERT_EQ(Contents(), after) << s.name;
    for (int code : kCodes)
      for (int64_t k = 1; k <= n; ++k) {
        SCOPED_TRACE(std::string(s.name) + " failing operation " + std::to_string(k) + " with " +
                     std::to_string(code));
        const Outcome out = FailedWrite(before, s.key, s.value, k, code);
        const std::string file = Contents();
        if (!out.raised && out.status == 0) {
          EXPECT_EQ(file, after);
        }
        ASSERT_EQ(file.substr(0, s.head.size()), s.head);
        // Each byte of the tail stands at its new place or, never moved, at its old one.
        const size_t moved_to = s.head.size() + s.text.size();
        const size_t stood_at = s.head.size() + s.span.size();
        size_t lost = 0;
        for (size_t i = 0; i < s.tail.size(); ++i) {
          const bool at_new = moved_to + i < file.size() && file[moved_to + i] == s.tail[i];
          const bool at_old = stood_at + i < file.size() && file[stood_at + i] == s.tail[i];
          lost += !at_new && !at_old;
        }
        EXPECT_EQ(lost, 0u);
        ExpectReported(out, code);
        // The engine goes on working from the file's start.
        EXPECT_NO_THROW(Get("[Main]"));
      }
  }
}

TEST_F(IniFaultSweep, NewFilesAreWholeOrReported) {
  const std::string written = Lines({"[Main]", "K=v", "[End]"});
  for (const std::string& before : {std::string(), Lines({"[Main]"})}) {
    const int64_t n = CountOperations(before, "K", "v");
    ASSERT_EQ(Contents(), written);
    for (int code : kCodes)
      for (int64_t k = 1; k <= n; ++k) {
        SCOPED_TRACE("from " + std::to_string(before.size()) + " bytes, failing operation " +
                     std::to_string(k) + " with " + std::to_string(code));
        const Outcome out = FailedWrite(before, "K", "v", k, code);
        const std::string file = Contents();
        EXPECT_TRUE(file == before || file == written || file.empty()) << file;
        if (!out.raised && out.status == 0) {
          EXPECT_EQ(file, written);
        }
        ExpectReported(out, code);
      }
  }
}

}  // namespace
