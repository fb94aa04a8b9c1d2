#pragma once
// A second settings engine, for the tests only: deliberately plain. It holds
// the whole file as bytes and walks them one at a time in cyclic order, with
// no buffer, no skipping and no shortcuts, so that the real engine can be
// checked against it call by call. It shares no code with the real engine.
#include <cstddef>
#include <cstdint>
#include <string>

class ReferenceIni {
 public:
  // The file as the open finds it: missing, or existing (writable or not).
  void OpenMissing(uint8_t& status);
  void OpenExisting(const std::string& bytes, bool writable, uint8_t& status);
  void Get(const std::string& key, std::string& value, uint8_t& status);
  void Set(const std::string& key, const std::string& value, uint8_t& status);
  // Another program wrote these bytes: reading starts again at the first byte.
  void ChangedOutside(const std::string& bytes);

  const std::string& Bytes() const { return file_; }

 private:
  uint8_t Next();
  uint8_t Peek() const;
  bool Scan(const std::string& key);
  bool Attempt(const std::string& key);
  size_t ValueEnd(std::string* value);

  std::string file_;
  bool open_ = false;
  bool writable_ = true;
  size_t pos_ = 0;    // offset of the next byte; the file's size means "wrap first"
  size_t count_ = 0;  // bytes read since the scan began
};
