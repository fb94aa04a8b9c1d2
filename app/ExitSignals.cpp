#include "app/ExitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's ends, shared with the async-signal handler (one instance per process).
int gReadEnd = -1;
volatile sig_atomic_t gWriteEnd = -1;
struct sigaction gPrevious[3];

void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  // Non-blocking: a full pipe already holds a pending wake-up.
  if (gWriteEnd >= 0) {
    [[maybe_unused]] ssize_t written = write(gWriteEnd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

TExitSignals::TExitSignals(std::function<void()> OnSignal_) : FOnSignal(std::move(OnSignal_)) {
  if (gReadEnd >= 0) throw std::logic_error("exit signals are already being watched");
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe2");
  gReadEnd = fds[0];
  gWriteEnd = fds[1];

  FNotifier = std::make_unique<QSocketNotifier>(gReadEnd, QSocketNotifier::Read);
  QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(), [this] { Drain(); });

  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &gPrevious[i]);
}

TExitSignals::~TExitSignals() {
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
  FNotifier.reset();
  const int writeEnd = gWriteEnd;
  gWriteEnd = -1;
  close(writeEnd);
  close(gReadEnd);
  gReadEnd = -1;
}

void TExitSignals::Drain() {
  char buffer[64];
  while (read(gReadEnd, buffer, sizeof buffer) > 0) {
  }
  if (FOnSignal) FOnSignal();
}
