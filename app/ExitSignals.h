#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into one call on the GUI thread, so that
// a logout or a kill ends the program through its own Exit and leaves no
// tunnel behind. The signal handler only writes a byte into a pipe; the event
// loop reads it.
#include <QSocketNotifier>
#include <functional>
#include <memory>

class TExitSignals {
 public:
  // Installs the handlers; OnSignal runs in the event loop after a signal.
  explicit TExitSignals(std::function<void()> OnSignal);
  // Puts the previous handlers back and closes the pipe.
  ~TExitSignals();

  TExitSignals(const TExitSignals&) = delete;
  TExitSignals& operator=(const TExitSignals&) = delete;

 private:
  void Drain();

  std::function<void()> FOnSignal;
  std::unique_ptr<QSocketNotifier> FNotifier;
};
