// What the tunnel's lines mean and how often a failure is told: the same on
// both systems.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "app/NotifyLimiter.h"
#include "app/TunnelReason.h"

namespace {

using R = TTunnelReason;
using namespace std::chrono_literals;

// ---- the reason table

using K = TLineKind;

struct TLineRow {
  const char* Line;
  std::optional<R> Reason;
  const char* Detail;
  K Kind = K::Failure;
  const char* Connection = "";
};

// Lines as stunnel 5.68 and stunnel-3.8.exe write them; ordinary lines tell nothing.
const TLineRow kLines[] = {
    // One address of the server: stunnel may go on with the next one.
    {"2026.12.17 03:54:46 LOG3[0]: s_connect: connect 127.0.0.1:59177: Connection refused (111)",
     R::Refused, " (111)", K::Attempt, "0"},
    {"LOG3[12]: s_connect: connect ::1:6697: Connection refused (111)", R::Refused, " (111)", K::Attempt, "12"},
    {"LOG3[0]: s_connect: connect 192.0.2.1:6697: No route to host (113)", R::Unreachable, " (113)", K::Attempt, "0"},
    {"LOG3[0]: s_connect: connect 2001:db8::1:6697: Network is unreachable (101)", R::Unreachable, " (101)",
     K::Attempt, "0"},
    {"LOG3[0]: s_connect: s_poll_wait 192.0.2.1:6697: TIMEOUTconnect exceeded", R::Unreachable, " exceeded",
     K::Attempt, "0"},
    // Every address failed.
    {"2026.12.17 08:10:03 LOG3[4]: No more addresses to connect", R::Unreachable, "", K::GaveUp, "4"},
    {"LOG3[0]: Error resolving \"nosuchhost.invalid\": Neither nodename nor servname known (EAI_NONAME)",
     R::NotResolved, "\"nosuchhost.invalid\": Neither nodename nor servname known (EAI_NONAME)", K::Failure, "0"},
    {"LOG3[0]: No remote host resolved", R::NotResolved, "", K::Failure, "0"},
    {"LOG4[0]: CERT: Pre-verification error: unable to get local issuer certificate", R::Untrusted,
     "unable to get local issuer certificate", K::Failure, "0"},
    {"LOG4[0]: CERT: Pre-verification error: certificate has expired", R::Untrusted,
     "certificate has expired", K::Failure, "0"},
    {"LOG4[0]: CERT: Subject checks failed", R::NameMismatch, "", K::Failure, "0"},
    {"LOG4[0]: CERT: Certificate not found in local repository", R::PinChanged, "", K::Failure, "0"},
    {"LOG3[0]: SSL_connect: ssl/record/ssl3_record.c:354: error:0A00010B:SSL routines::wrong version number",
     R::NotTls, "", K::Failure, "0"},
    {"[.] Binding service [tunnel] to 127.0.0.1:6667: Address already in use (98)", R::PortInUse, " (98)"},
    {"[.] Binding service [tunnel] to 127.0.0.1:80: Permission denied (13)", std::nullopt, ""},
    {"[!] Binding service [tunnel] failed", R::CannotListen, "tunnel] failed"},
    {"[.] Binding service [tunnel] to 192.0.2.7:6667: Cannot assign requested address (99)",
     R::CannotListen, " (99)"},
    {"stunnel-3.8.exe: local port '1669x' is not a number from 1 to 65535", R::BadArgument,
     "local port '1669x' is not a number from 1 to 65535"},
    {"stunnel-3.8.exe: cannot read CA file '/nonexistent/ca.pem'", R::BadArgument,
     "cannot read CA file '/nonexistent/ca.pem'"},
    {"stunnel-3.8.exe: stunnel is not installed: install the stunnel4 package", R::StunnelMissing,
     ": install the stunnel4 package"},
    {"stunnel-3.8.exe: the trusted certificate trusted/h_6697.pem of h:6697 cannot be read; the connection is refused",
     R::PinUnusable, "trusted/h_6697.pem of h:6697 cannot be read; the connection is refused"},
    // Ordinary lines.
    {"LOG5[0]: Service [tunnel] accepted connection from 127.0.0.1:39818", std::nullopt, ""},
    {"LOG5[0]: s_connect: connected 127.0.0.1:47111", std::nullopt, ""},
    {"LOG5[0]: Connection reset: 0 byte(s) sent to TLS, 0 byte(s) sent to socket", std::nullopt, ""},
    {"LOG3[0]: SSL_connect: ../ssl/statem/statem_clnt.c:1889: error:0A000086:SSL routines::certificate verify failed",
     std::nullopt, ""},
    {"LOG4[0]: Rejected by CERT at depth=0: CN=other.invalid", std::nullopt, ""},
    {"[ ] Binding service [tunnel]", std::nullopt, ""},
    {"", std::nullopt, ""},
    // The server chose its certificate's subject: no words of it count, at
    // whatever place of the line they stand.
    {"LOG4[0]: Rejected by CERT at depth=0: CN=<b>spoof</b> s_connect: connect x: Connection refused (111)",
     std::nullopt, ""},
    {"LOG4[0]: Rejected by CERT at depth=0: O=CERT: Subject checks failed, CN=Address already in use",
     std::nullopt, ""},
    {"LOG5[0]: Certificate accepted at depth=0: CN=No more addresses to connect wrong version number",
     std::nullopt, ""},
    {"LOG4[0]: Rejected by CERT at depth=0: CN=stunnel-3.8.exe: stunnel is not installed", std::nullopt, ""},
    // Nor does a message that only looks like stunnel's further on in a line.
    {"x LOG3[0]: s_connect: connect 127.0.0.1:1: Connection refused (111)", std::nullopt, ""},
    {"LOG3[0]: SSL_connect: Connection refused (111)", std::nullopt, ""},
};

TEST(TunnelReasonTest, LinesTellTheirReasons) {
  for (const TLineRow& row : kLines) {
    SCOPED_TRACE(row.Line);
    const std::optional<TLineReason> reason = ReasonOfLine(row.Line);
    ASSERT_EQ(reason.has_value(), row.Reason.has_value());
    if (!reason) continue;
    EXPECT_EQ(reason->Reason, *row.Reason);
    EXPECT_EQ(reason->Detail, row.Detail);
    EXPECT_EQ(reason->Kind, row.Kind);
    EXPECT_EQ(reason->Connection, row.Connection);
  }
}

// What stunnel dumps when it cannot start, beside what it says at its levels.
TEST(TunnelReasonTest, DebugLinesAreKnownByTheirPrefix) {
  for (const char* line : {"[ ] errno: (*__errno_location ())", "[ ] Initializing service [tunnel]",
                           "2026.12.17 08:10:03 [ ] Clients allowed=9765"})
    EXPECT_TRUE(IsDebugLine(line)) << line;
  for (const char* line : {"[.] Binding service [tunnel] to 127.0.0.1:6667: Address already in use (98)",
                           "[!] Binding service [tunnel] failed", "[:] Service [tunnel] needs authentication",
                           "LOG7[0]: [ ] x", "", "[ ]"})
    EXPECT_FALSE(IsDebugLine(line)) << line;
}

TEST(TunnelReasonTest, ASignalsEndIsToldAsSuch) {
  EXPECT_EQ(EndingSignal(0), std::nullopt);
  EXPECT_EQ(EndingSignal(1), std::nullopt);
  EXPECT_EQ(EndingSignal(128), std::nullopt);
  EXPECT_EQ(EndingSignal(137), 9);
  EXPECT_EQ(EndingSignal(143), 15);
  EXPECT_EQ(EndingSignal(192), 64);
  EXPECT_EQ(EndingSignal(193), std::nullopt);
}

TEST(TunnelReasonTest, TextsNameTheReasonInPlainWords) {
  const TTunnelPlace place{"127.0.0.1:6667", "irc.example.org", "irc.example.org:6697"};
  const struct {
    R Reason;
    const char* Detail;
    const char* Text;
  } rows[] = {
      {R::Refused, "", "Connection failed: the server irc.example.org:6697 refused it. Is the server down, or the port wrong?"},
      {R::Unreachable, "", "Connection failed: the server irc.example.org:6697 cannot be reached."},
      {R::Untrusted, "certificate has expired",
       "Connection failed: the certificate of irc.example.org is not trusted (certificate has expired)."},
      {R::NameMismatch, "",
       "Connection failed: the certificate of the server at irc.example.org:6697 is not made out for irc.example.org."},
      {R::NotResolved, "", "Connection failed: the server name irc.example.org cannot be resolved."},
      {R::NotTls, "", "Connection failed: the server irc.example.org:6697 does not speak SSL/TLS on that port."},
      {R::PinChanged, "",
       "Connection failed: the certificate of irc.example.org:6697 changed since you trusted it. Someone may be "
       "intercepting the connection: look at the new certificate before you trust it."},
      {R::PinUnusable, "trusted/irc.example.org_6697.pem of irc.example.org:6697 does not hold a PEM certificate",
       "The tunnel stopped: the trusted certificate trusted/irc.example.org_6697.pem of irc.example.org:6697 "
       "does not hold a PEM certificate"},
      {R::PortInUse, "", "The tunnel stopped: the local port 127.0.0.1:6667 is already in use by another program."},
      {R::CannotListen, "", "The tunnel stopped: it cannot listen on 127.0.0.1:6667."},
      {R::BadArgument, "local port 'x' is not a number from 1 to 65535",
       "The tunnel stopped: bad argument: local port 'x' is not a number from 1 to 65535"},
#if defined(_WIN32)
      {R::StunnelMissing, "", "The tunnel stopped: stunnel is missing; install stunnel for Windows (stunnel.org)."},
#else
      {R::StunnelMissing, "", "The tunnel stopped: stunnel is missing; install the stunnel4 package."},
#endif
      {R::Ended, "exit status 1", "The tunnel stopped by itself (exit status 1). See the tunnel log /h/tunnel.log."},
      {R::Killed, "9", "The tunnel was killed (signal 9). See the tunnel log /h/tunnel.log."},
      {R::CannotStart, "stunnel-3.8.exe: No such file or directory",
       "The tunnel cannot be started: stunnel-3.8.exe: No such file or directory"},
  };
  for (const auto& row : rows) EXPECT_EQ(ReasonText(row.Reason, place, row.Detail, "/h/tunnel.log"), row.Text);
  // Lines kept in memory only: no log to point to.
  EXPECT_EQ(ReasonText(R::Killed, place, "15"), "The tunnel was killed (signal 15).");
}

TEST(TunnelReasonTest, OnlyConnectionFailuresLeaveTheTunnelRunning) {
  for (R r : {R::Refused, R::Unreachable, R::Untrusted, R::NameMismatch, R::NotResolved, R::NotTls,
              R::PinChanged})
    EXPECT_TRUE(IsConnectionReason(r));
  for (R r : {R::PortInUse, R::CannotListen, R::BadArgument, R::PinUnusable, R::StunnelMissing, R::Killed, R::Ended,
              R::CannotStart})
    EXPECT_FALSE(IsConnectionReason(r));
}

TEST(TunnelReasonTest, OnlyACertificateNotTrustedCanBeTrusted) {
  for (R r : {R::Untrusted, R::PinChanged}) EXPECT_TRUE(IsTrustReason(r));
  // A name mismatch stays a refusal: the certificate may be trusted, just not for this name.
  for (R r : {R::Refused, R::Unreachable, R::NameMismatch, R::NotResolved, R::NotTls, R::PortInUse,
              R::CannotListen, R::BadArgument, R::PinUnusable, R::StunnelMissing, R::Ended, R::CannotStart})
    EXPECT_FALSE(IsTrustReason(r));
}

// ---- one per key per minute

TEST(NotifyLimiterTest, OnePerKeyPerMinute) {
  TNotifyLimiter<R> limiter;
  const auto t0 = TNotifyLimiter<R>::TClock::time_point{} + 1h;
  EXPECT_TRUE(limiter.Allow(R::Refused, t0));
  EXPECT_FALSE(limiter.Allow(R::Refused, t0 + 1s));
  EXPECT_FALSE(limiter.Allow(R::Refused, t0 + 59s));
  EXPECT_TRUE(limiter.Allow(R::Untrusted, t0 + 59s));  // another key is another count
  EXPECT_TRUE(limiter.Allow(R::Refused, t0 + 60s));
  EXPECT_FALSE(limiter.Allow(R::Refused, t0 + 119s));
  limiter.Reset();
  EXPECT_TRUE(limiter.Allow(R::Refused, t0 + 119s));
  EXPECT_FALSE(limiter.Allow(R::Refused, t0 + 120s));
}

// ---- the log

}  // namespace
