#pragma once
// Tells the user why the tunnel is not working. Each start gets a pipe for
// the tunnel's output; its lines go to the tunnel log, and a line that tells
// a failed connection, or the tunnel's end by itself, or a start that failed,
// becomes a notification in plain words (one per reason per minute) and a
// line on the program's standard error.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/NotifyLimiter.h"
#include "app/TunnelLog.h"
#include "app/TunnelReason.h"
#include "platform/vcl/Classes.h"

namespace platform::process {
class TOutputPipe;
}

class TTunnelReport : public vcl::TComponent {
 public:
  using TClock = std::chrono::steady_clock;

  explicit TTunnelReport(vcl::TComponent* AOwner);
  ~TTunnelReport() override;

  // The log file; empty (the default) keeps the lines in memory only.
  void SetLogPath(std::string Path) { FLog.SetPath(std::move(Path)); }
  TTunnelLog& Log() { return FLog; }

  // Before a start: a new pipe for the tunnel's output. Answers its write
  // end, for the child, or -1 when no pipe could be made.
  int Starting(const TTunnelPlace& Place, const std::string& CommandLine);
  // After the start: the tunnel runs, or it could not be started (the
  // system's ErrorText).
  void Started();
  void CannotStart(const std::string& ErrorText);
  // The tunnel ended by itself with ExitCode.
  void Ended(std::uint32_t ExitCode);
  // The program stopped the tunnel; How says when ("at Exit"), if not at
  // the user's Stop.
  void Stopped(const std::string& How = {});

  // Where notifications go: a title and a text.
  std::function<void(const std::string& Title, const std::string& Text)> OnNotify;
  // Where a notification goes whose failure the user may end by trusting
  // the server's certificate (OnNotify when unset); Place is that server.
  std::function<void(const std::string& Title, const std::string& Text, const TTunnelPlace& Place)>
      OnTrustNotify;
  // The server of the latest such failure, told or not, until the user
  // trusted its certificate (ForgetTrustOffer); OnTrustOffer runs when it is set.
  const std::optional<TTunnelPlace>& TrustOffer() const { return FTrustOffer; }
  void ForgetTrustOffer() { FTrustOffer.reset(); }
  std::function<void()> OnTrustOffer;
  // The clock the one-per-minute rule reads.
  std::function<TClock::time_point()> Now = [] { return TClock::now(); };

 private:
  void Line(const std::string& Text);
  void Attempted(const TLineReason& Attempt);
  void GaveUp(const TLineReason& Line);
  void Notify(TTunnelReason Reason, const std::string& Detail);

  TTunnelLog FLog;
  TTunnelPlace FPlace;
  // The first reason a line gave for the tunnel to end, since the last start.
  std::optional<TLineReason> FEndReason;
  // The last address that failed, per connection still trying; the newest last.
  static constexpr std::size_t kKeptAttempts = 64;
  std::deque<TLineReason> FAttempts;
  // Pipes of tunnels that may still write; the newest last. An older tunnel
  // that still runs keeps its pipe drained.
  std::vector<std::unique_ptr<platform::process::TOutputPipe>> FPipes;
  TNotifyLimiter<std::pair<std::string, TTunnelReason>> FLimiter;
  std::optional<TTunnelPlace> FTrustOffer;
};
