#pragma once
// Runs one program of settings calls on the real engine (over a real file)
// and on the reference engine, and compares every status, every value and
// the file's bytes after every call. Programs come from a chooser: a seeded
// generator in the tests and the long run, the fuzzer's input bytes in the
// fuzz target.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct IniCall {
  enum Kind { kGet, kSet, kOutside } kind = kGet;
  std::string key;
  std::string value;  // for kOutside: the file's new bytes
};

struct IniProgram {
  bool exists = true;
  bool writable = true;
  std::string file;
  std::vector<IniCall> calls;
};

// Picks numbers below a bound.
class Chooser {
 public:
  virtual ~Chooser() = default;
  virtual uint32_t Below(uint32_t bound) = 0;  // 0 when bound is 0
};

class SeededChooser : public Chooser {
 public:
  explicit SeededChooser(uint64_t seed) : random_(seed) {}
  uint32_t Below(uint32_t bound) override;

 private:
  std::mt19937_64 random_;
};

// Takes the fuzzer's bytes two at a time; zeros once they run out.
class ByteChooser : public Chooser {
 public:
  ByteChooser(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t Below(uint32_t bound) override;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t used_ = 0;
};

IniProgram MakeProgram(Chooser& choose);

// The program as readable text, for a failure's message.
std::string Describe(const IniProgram& program);

// A new empty folder for the file, in memory (/dev/shm) where there is one:
// every call rewrites and rereads it. The caller removes it.
std::string ScratchFolder(const std::string& prefix);

// Empty when both engines agreed on every call; otherwise what differed.
// The file lives at path (its folder must exist).
std::string RunDifferential(const IniProgram& program, const std::string& path);
