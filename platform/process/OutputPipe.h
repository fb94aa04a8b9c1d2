#pragma once
// A pipe that carries a child's output to the event loop. The write end goes
// to the child at its start and is closed here right after; the read end is
// non-blocking and read whenever it is readable, a bounded amount per turn
// of the event loop, so the child never stalls on a full pipe and the GUI
// never waits for the child.
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace platform::process {

class TOutputPipe {
 public:
  // OnData gets every piece read, in order; OnEnd once every writer has
  // closed its end (the child and whatever it started have ended). Both run
  // from the event loop, or inside Drain.
  TOutputPipe(std::function<void(std::string_view)> OnData, std::function<void()> OnEnd);
  ~TOutputPipe();
  TOutputPipe(const TOutputPipe&) = delete;
  TOutputPipe& operator=(const TOutputPipe&) = delete;

  // False when the system refused a pipe; the pipe then reads nothing.
  bool Ok() const { return FRead >= 0; }
  // The end for the child; -1 once closed.
  int WriteEnd() const { return FWrite; }
  // Closes this process's copy of the write end: after the child's start,
  // so that the child's end alone keeps the pipe open.
  void CloseWriteEnd();
  // Reads what is in the pipe now, without waiting: at most DrainLimit, so
  // that a writer which goes on writing cannot hold the event loop.
  void Drain();
  bool Ended() const { return FEnded; }

  // At most this much is read per turn of the event loop.
  static constexpr std::size_t ReadPerTurn = 256 * 1024;
  static constexpr std::size_t DrainLimit = 1024 * 1024;  // the largest pipe Linux makes

 private:
  void Read(std::size_t Limit);
  void End();

  std::function<void(std::string_view)> FOnData;
  std::function<void()> FOnEnd;
  int FRead = -1;
  int FWrite = -1;
  bool FEnded = false;
  // What tells the event loop that the pipe has something to read.
  class TWatch;
  std::unique_ptr<TWatch> FWatch;
};

}  // namespace platform::process
