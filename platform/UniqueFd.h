#pragma once
// One owned POSIX file descriptor, closed when its owner goes; and a write
// of a whole text to one.
#include <errno.h>
#include <unistd.h>

#include <string_view>
#include <utility>

namespace platform {

class UniqueFd {
 public:
  explicit UniqueFd(int Fd = -1) : FFd(Fd) {}
  UniqueFd(UniqueFd&& Other) noexcept : FFd(std::exchange(Other.FFd, -1)) {}
  UniqueFd& operator=(UniqueFd&& Other) noexcept {
    std::swap(FFd, Other.FFd);
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const { return FFd; }
  // Gives the descriptor up without closing it.
  int Release() { return std::exchange(FFd, -1); }
  void Reset(int Fd = -1) {
    if (FFd >= 0) close(FFd);
    FFd = Fd;
  }

 private:
  int FFd;
};

// Writes all of Text, going on after a signal and a short write; false at
// the first failure (errno then tells it) or a write that took nothing.
inline bool WriteAll(int Fd, std::string_view Text) {
  while (!Text.empty()) {
    const ssize_t n = write(Fd, Text.data(), Text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace platform
