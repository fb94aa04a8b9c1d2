#include "platform/process/OutputPipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>

namespace platform::process {

namespace {

// Moves a descriptor to 3 or above, so that it can never be mistaken for a
// standard stream when it is handed to a child.
int AboveStandardStreams(int Fd) {
  if (Fd > 2) return Fd;
  const int moved = fcntl(Fd, F_DUPFD_CLOEXEC, 3);
  close(Fd);
  return moved;
}

}  // namespace

class TOutputPipe::TWatch {
 public:
  QPointer<QSocketNotifier> Notifier;
};

TOutputPipe::TOutputPipe(std::function<void(std::string_view)> OnData,
                         std::function<void()> OnEnd)
    : FOnData(std::move(OnData)), FOnEnd(std::move(OnEnd)), FWatch(std::make_unique<TWatch>()) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  FRead = AboveStandardStreams(fds[0]);
  FWrite = AboveStandardStreams(fds[1]);
  if (FRead < 0 || FWrite < 0 || fcntl(FRead, F_SETFL, O_NONBLOCK) != 0) {
    if (FRead >= 0) close(FRead);
    if (FWrite >= 0) close(FWrite);
    FRead = FWrite = -1;
    return;
  }
  if (QCoreApplication::instance()) {
    auto* notifier = new QSocketNotifier(FRead, QSocketNotifier::Read, QCoreApplication::instance());
    FWatch->Notifier = notifier;
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [this] { Read(ReadPerTurn); });
  }
}

TOutputPipe::~TOutputPipe() {
  CloseWriteEnd();
  End();
}

void TOutputPipe::CloseWriteEnd() {
  if (FWrite < 0) return;
  close(FWrite);
  FWrite = -1;
}

void TOutputPipe::Drain() { Read(DrainLimit); }

void TOutputPipe::Read(std::size_t Limit) {
  char buffer[64 * 1024];
  std::size_t total = 0;
  while (FRead >= 0 && total < Limit) {
    const ssize_t n = read(FRead, buffer, sizeof buffer);
    if (n > 0) {
      total += static_cast<std::size_t>(n);
      if (FOnData) FOnData(std::string_view(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    // End of file, or an error that reading again will not mend.
    const bool wasOpen = !FEnded;
    End();
    if (wasOpen && FOnEnd) FOnEnd();
    return;
  }
}

void TOutputPipe::End() {
  if (QSocketNotifier* notifier = FWatch->Notifier) {
    notifier->setEnabled(false);  // before its descriptor closes
    notifier->deleteLater();      // it may be the one signalling now
    FWatch->Notifier = nullptr;
  }
  if (FRead >= 0) close(FRead);
  FRead = -1;
  FEnded = true;
}

}  // namespace platform::process
