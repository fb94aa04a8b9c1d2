#include "app/TunnelReport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/process/OutputPipe.h"

TTunnelReport::TTunnelReport(vcl::TComponent* AOwner) : vcl::TComponent(AOwner) {
  FLog.OnLine = [this](const std::string& Text) { Line(Text); };
  // stunnel's debug dump, which it writes whatever its level when it cannot
  // start, would bury the two lines that say why.
  FLog.Drop = [](const std::string& Text) { return IsDebugLine(Text); };
  // The settings folder is the current folder: it tells this instance's
  // lines from those of an instance started elsewhere.
  std::error_code error;
  FLog.SetSource(std::filesystem::current_path(error).string());
}

TTunnelReport::~TTunnelReport() = default;

int TTunnelReport::Starting(const TTunnelPlace& Place, const std::string& CommandLine) {
  // Pipes whose tunnels have ended hold nothing open any more.
  std::erase_if(FPipes, [](const auto& pipe) { return pipe->Ended(); });
  FPlace = Place;
  FEndReason.reset();
  FAttempts.clear();
  // The one-per-minute rule is for clients that retry. Whatever a start
  // gives is news to the user who asked for it: each start is told afresh.
  FLimiter.Reset();
  FLog.Note("tunnel starting: " + CommandLine);
  auto pipe = std::make_unique<platform::process::TOutputPipe>(
      [this](std::string_view Bytes) { FLog.Feed(Bytes); }, [this] { FLog.Flush(); });
  if (!pipe->Ok()) return -1;
  FPipes.push_back(std::move(pipe));
  return FPipes.back()->WriteEnd();
}

void TTunnelReport::Started() {
  if (!FPipes.empty()) FPipes.back()->CloseWriteEnd();
}

void TTunnelReport::CannotStart(const std::string& ErrorText) {
  if (!FPipes.empty()) {
    FPipes.back()->CloseWriteEnd();
    FPipes.pop_back();  // no child holds it
  }
  Notify(TTunnelReason::CannotStart, ErrorText);
}

void TTunnelReport::Ended(std::uint32_t ExitCode) {
  // The end can be heard before the last lines are read: they may tell why.
  if (!FPipes.empty()) FPipes.back()->Drain();
  FLog.Flush();
  const std::optional<int> signal = EndingSignal(ExitCode);
  const std::string status = "exit status " + std::to_string(ExitCode);
  FLog.Note("tunnel ended by itself, " +
            (signal ? "killed (signal " + std::to_string(*signal) + ")" : status));
  if (FEndReason)
    Notify(FEndReason->Reason, FEndReason->Detail);
  else if (signal)
    Notify(TTunnelReason::Killed, std::to_string(*signal));
  else
    Notify(TTunnelReason::Ended, status);
}

void TTunnelReport::Stopped(const std::string& How) {
  FLog.Note(How.empty() ? "tunnel stopped" : "tunnel stopped " + How);
}

void TTunnelReport::Line(const std::string& Text) {
  std::optional<TLineReason> reason = ReasonOfLine(Text);
  if (!reason) return;
  switch (reason->Kind) {
    case TLineKind::Attempt:
      return Attempted(*reason);
    case TLineKind::GaveUp:
      return GaveUp(*reason);
    case TLineKind::Failure:
      break;
  }
  // A server trusted by its own certificate that fails the check shows
  // another certificate than the trusted one.
  if (FPlace.Pinned && reason->Reason == TTunnelReason::Untrusted)
    reason->Reason = TTunnelReason::PinChanged;
  if (IsConnectionReason(reason->Reason))
    Notify(reason->Reason, reason->Detail);
  else if (!FEndReason)
    FEndReason = reason;
}

// Kept until stunnel gives the connection up: the next address may answer.
void TTunnelReport::Attempted(const TLineReason& Attempt) {
  std::erase_if(FAttempts, [&](const TLineReason& r) { return r.Connection == Attempt.Connection; });
  if (FAttempts.size() >= kKeptAttempts) FAttempts.pop_front();
  FAttempts.push_back(Attempt);
}

// Every address failed: the last one's reason is the connection's.
void TTunnelReport::GaveUp(const TLineReason& Line) {
  const auto last = std::find_if(FAttempts.begin(), FAttempts.end(),
                                 [&](const TLineReason& r) { return r.Connection == Line.Connection; });
  const TLineReason reason = last != FAttempts.end() ? *last : Line;
  if (last != FAttempts.end()) FAttempts.erase(last);
  Notify(reason.Reason, reason.Detail);
}

void TTunnelReport::Notify(TTunnelReason Reason, const std::string& Detail) {
  const bool trust = IsTrustReason(Reason);
  if (trust) {
    FTrustOffer = FPlace;
    if (OnTrustOffer) OnTrustOffer();
  }
  const std::string text = ReasonText(Reason, FPlace, Detail, FLog.Path());
  // Every time in the log; on the desktop once a minute per server and reason.
  FLog.Note(text);
  if (!FLimiter.Allow({FPlace.Remote, Reason}, Now())) return;
  std::fprintf(stderr, "vantrelix: %s\n", text.c_str());
  if (trust && OnTrustNotify)
    OnTrustNotify("Vantrelix", text, FPlace);
  else if (OnNotify)
    OnNotify("Vantrelix", text);
}
