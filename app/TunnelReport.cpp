#include "app/TunnelReport.h"

#include <cstdio>

#include "platform/process/OutputPipe.h"

TTunnelReport::TTunnelReport(vcl::TComponent* AOwner) : vcl::TComponent(AOwner) {
  FLog.OnLine = [this](const std::string& Text) { Line(Text); };
}

TTunnelReport::~TTunnelReport() = default;

int TTunnelReport::Starting(const TTunnelPlace& Place, const std::string& CommandLine) {
  // Pipes whose tunnels have ended hold nothing open any more.
  std::erase_if(FPipes, [](const auto& pipe) { return pipe->Ended(); });
  FPlace = Place;
  FEndReason.reset();
  // The one-per-minute rule is for clients that retry. A tunnel that does not
  // start or ends at once does so once per start, which the user asked for:
  // each such start is told.
  for (TTunnelReason reason : {TTunnelReason::PortInUse, TTunnelReason::CannotListen,
                               TTunnelReason::BadArgument, TTunnelReason::PinUnusable,
                               TTunnelReason::StunnelMissing,
                               TTunnelReason::Ended, TTunnelReason::CannotStart})
    FLimiter.Forget(reason);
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
  const std::string status = "exit status " + std::to_string(ExitCode);
  FLog.Note("tunnel ended by itself, " + status);
  if (FEndReason)
    Notify(FEndReason->Reason, FEndReason->Detail);
  else
    Notify(TTunnelReason::Ended, status);
}

void TTunnelReport::Stopped() { FLog.Note("tunnel stopped"); }

void TTunnelReport::Line(const std::string& Text) {
  std::optional<TLineReason> reason = ReasonOfLine(Text);
  if (!reason) return;
  // A server trusted by its own certificate that fails the check shows
  // another certificate than the trusted one.
  if (FPlace.Pinned && reason->Reason == TTunnelReason::Untrusted)
    reason->Reason = TTunnelReason::PinChanged;
  if (IsConnectionReason(reason->Reason))
    Notify(reason->Reason, reason->Detail);
  else if (!FEndReason)
    FEndReason = reason;
}

void TTunnelReport::Notify(TTunnelReason Reason, const std::string& Detail) {
  const bool trust = IsTrustReason(Reason);
  if (trust) {
    FTrustOffer = FPlace;
    if (OnTrustOffer) OnTrustOffer();
  }
  if (!FLimiter.Allow(Reason, Now())) return;
  const std::string text = ReasonText(Reason, FPlace, Detail);
  FLog.Note(text);
  std::fprintf(stderr, "vantrelix: %s\n", text.c_str());
  if (trust && OnTrustNotify)
    OnTrustNotify("Vantrelix", text, FPlace);
  else if (OnNotify)
    OnNotify("Vantrelix", text);
}
