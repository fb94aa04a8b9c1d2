#include "tests/ini/ReferenceIni.h"

namespace {

const char kCR = '\r';
const char kLF = '\n';

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool SameUpper(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

bool Holds(const std::string& text, char c) { return text.find(c) != std::string::npos; }

}  // namespace

void ReferenceIni::OpenMissing(uint8_t& status) {
  file_.clear();
  open_ = true;
  writable_ = true;
  pos_ = 0;
  status = 0;
}

void ReferenceIni::OpenExisting(const std::string& bytes, bool writable, uint8_t& status) {
  file_ = bytes;
  open_ = true;
  writable_ = writable;
  pos_ = 0;
  status = 0;
}

void ReferenceIni::ChangedOutside(const std::string& bytes) {
  file_ = bytes;
  pos_ = 0;
}

// One byte in cyclic order; an empty file gives zeros.
uint8_t ReferenceIni::Next() {
  ++count_;
  if (file_.empty()) return 0;
  if (pos_ >= file_.size()) pos_ = 0;
  const auto byte = static_cast<uint8_t>(file_[pos_]);
  ++pos_;
  return byte;
}

uint8_t ReferenceIni::Peek() const {
  if (file_.empty()) return 0;
  return static_cast<uint8_t>(file_[pos_ >= file_.size() ? 0 : pos_]);
}

// Steps: one byte each; after an LF, a match attempt. The scan ends with the
// first step after which it has read the size plus 2 bytes.
bool ReferenceIni::Scan(const std::string& key) {
  count_ = 0;
  const size_t limit = file_.size() + 2;
  for (;;) {
    const uint8_t byte = Next();
    if (byte == kLF && Attempt(key)) return true;
    if (count_ >= limit) return false;
  }
}

// Up to key + 1 bytes, ended early after a CR or before an LF; the match text
// keeps at most 255 of them.
bool ReferenceIni::Attempt(const std::string& key) {
  const std::string wanted = key + "=";
  std::string got;
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (Peek() == kLF) return false;
    const uint8_t byte = Next();
    if (byte == kCR) return false;
    if (got.size() < 255) got += static_cast<char>(byte);
  }
  return wanted.size() <= 255 && SameUpper(got, wanted);
}

// Reads the value from the position: up to a CR (read), an LF (not read) or
// the file's end (reading goes on at the first byte). Gives its length and,
// when asked, its first 255 bytes.
size_t ReferenceIni::ValueEnd(std::string* value) {
  size_t length = 0;
  for (;;) {
    if (pos_ >= file_.size()) {
      pos_ = 0;
      return length;
    }
    const char byte = file_[pos_];
    if (byte == kLF) return length;
    ++pos_;
    if (byte == kCR) return length;
    if (value && value->size() < 255) *value += byte;
    ++length;
  }
}

void ReferenceIni::Get(const std::string& key, std::string& value, uint8_t& status) {
  value.clear();
  if (!open_ || file_.size() < 10) {
    status = 203;
    return;
  }
  if (Scan(key)) {
    ValueEnd(&value);
    status = 0;
  } else {
    value = "Not found!";
    status = 204;
  }
}

void ReferenceIni::Set(const std::string& key, const std::string& value, uint8_t& status) {
  if (!open_) {
    status = 8;
    return;
  }
  if (key.empty()) {
    status = 7;
    return;
  }
  if (Holds(key, kCR) || Holds(key, kLF) || Holds(key, '=') || Holds(value, kCR) ||
      Holds(value, kLF)) {
    status = 9;
    return;
  }
  if (!writable_) {
    status = 5;
    return;
  }
  const std::string key_line = key + "=" + value + "\r\n";
  if (Scan(key)) {
    const size_t start = pos_;
    const size_t length = ValueEnd(nullptr);
    if (length == 0 && value.empty()) return;  // nothing to do: status and position stay
    file_ = file_.substr(0, start) + value + file_.substr(start + length);
  } else if (file_.empty()) {
    file_ = "[Main]\r\n" + key_line + "[End]\r\n";
  } else {
    const size_t lf = file_.find(kLF);
    if (lf != std::string::npos && lf + 1 < file_.size()) {
      file_.insert(lf + 1, key_line);
    } else {
      if (file_.back() != kLF) file_ += "\r\n";
      file_ += key_line + "[End]\r\n";
    }
  }
  status = 0;
  pos_ = 0;
}
