#pragma once
// One notification per key (a server and a reason) per minute: a client
// that retries every few seconds against a server that is down gets the user
// one message a minute, not one per attempt.
#include <chrono>
#include <map>

template <typename TKey>
class TNotifyLimiter {
 public:
  using TClock = std::chrono::steady_clock;
  explicit TNotifyLimiter(TClock::duration Window = std::chrono::minutes(1)) : FWindow(Window) {}

  // True when a notification for Key may go out at Now (and counts it as sent).
  bool Allow(const TKey& Key, TClock::time_point Now) {
    auto it = FLast.find(Key);
    if (it != FLast.end() && Now - it->second < FWindow) return false;
    FLast[Key] = Now;
    return true;
  }
  // Forgets what was sent: the next notification of every key goes out.
  void Reset() { FLast.clear(); }

 private:
  TClock::duration FWindow;
  std::map<TKey, TClock::time_point> FLast;
};
