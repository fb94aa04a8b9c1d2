// The StatusNotifierItem host as the session bus tells it, against a stand-in
// watcher (sni_watcher_standin.py) on a private bus: the test program runs
// inside dbus-run-session. Watchers that come late, go, change their mind,
// answer with the wrong type or not at all.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/tray/NotifyArea.h"
#include "platform/tray/StatusNotifierWatch.h"

using namespace platform::tray;

namespace {

// Runs the event loop until Condition holds; false after TimeoutMs.
bool EventsUntil(const std::function<bool()>& Condition, int TimeoutMs = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!Condition()) {
    if (clock.elapsed() > TimeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A stand-in watcher, ended with its object.
class TStandIn {
 public:
  explicit TStandIn(const char* Mode) {
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(SNI_STANDIN), QString::fromLatin1(Mode)});
    Ready = EventsUntil([this] { return Said("ready"); });
  }
  ~TStandIn() { Quit(); }
  void Quit() {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.closeWriteChannel();
    if (!FProcess.waitForFinished(5000)) FProcess.kill();
    FProcess.waitForFinished(5000);
  }
  void Tell(const char* Command) {
    FProcess.write(QByteArray(Command) + "\n");
    FProcess.waitForBytesWritten(5000);
  }
  // How often it printed Line.
  int Count(const char* Line) {
    FOut += FProcess.readAllStandardOutput();
    return static_cast<int>(FOut.split('\n').count(QByteArray(Line)));
  }
  bool Said(const char* Line) { return Count(Line) > 0; }
  // Waits until it was asked and every answer it sent before has arrived.
  bool Answered() {
    if (!EventsUntil([this] { return Said("get"); })) return false;
    QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.vantrelix.Test"), QStringLiteral("Ping"));
    QDBusPendingCallWatcher pending(QDBusConnection::sessionBus().asyncCall(ping));
    return EventsUntil([&] { return pending.isFinished(); }) && !pending.isError();
  }

  bool Ready = false;

 private:
  QProcess FProcess;
  QByteArray FOut;
};

class StatusNotifierWatchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run me in dbus-run-session"; }
  // Changes of Present() as the handler saw them.
  int Changes = 0;
  bool Seen = false;
  TStatusNotifierWatch Watch{QDBusConnection::sessionBus(), [this] {
                               if (Watch.Present() != Seen) ++Changes;
                               Seen = Watch.Present();
                             }};
};

TEST_F(StatusNotifierWatchTest, FollowsTheWatcherAndItsHosts) {
  ASSERT_TRUE(EventsUntil([&] { return !Watch.Asking(); }));
  EXPECT_FALSE(Watch.Present()) << "nobody owns the name";

  auto late = std::make_unique<TStandIn>("nohost");
  ASSERT_TRUE(late->Ready);
  ASSERT_TRUE(late->Answered());
  EXPECT_FALSE(Watch.Present()) << "a watcher without a host";
  late->Tell("register");
  EXPECT_TRUE(EventsUntil([&] { return Watch.Present(); })) << "a host registered";
  late->Tell("unregister");
  EXPECT_TRUE(EventsUntil([&] { return !Watch.Present(); })) << "the host left";
  late->Tell("register");
  ASSERT_TRUE(EventsUntil([&] { return Watch.Present(); }));
  late.reset();
  EXPECT_TRUE(EventsUntil([&] { return !Watch.Present(); })) << "the watcher went";
  EXPECT_EQ(Changes, 4);

  // A watcher that hangs, then one that works in its place: the question the
  // first never answered holds nothing up.
  auto hung = std::make_unique<TStandIn>("hang");
  ASSERT_TRUE(hung->Answered());
  EXPECT_TRUE(Watch.Asking());
  hung.reset();
  TStandIn working("host");
  EXPECT_TRUE(EventsUntil([&] { return Watch.Present(); }, 5000));
  EXPECT_EQ(working.Count("get"), 1) << "one question per announcement";
}

// Only a boolean true counts as a host.
TEST_F(StatusNotifierWatchTest, AnswersOtherThanTrueAreNoHost) {
  struct Case {
    const char* Mode;
    bool Present;
  } cases[] = {{"host", true}, {"nohost", false}, {"wrong", false},
               {"number", false}, {"error", false}, {"hang", false}};
  for (const Case& c : cases) {
    TStandIn watcher(c.Mode);
    ASSERT_TRUE(watcher.Ready) << c.Mode;
    ASSERT_TRUE(watcher.Answered()) << c.Mode;
    EXPECT_EQ(Watch.Present(), c.Present) << c.Mode;
    watcher.Quit();
    ASSERT_TRUE(EventsUntil([&] { return !Watch.Present(); })) << c.Mode;
  }
}

// The program's notification area on the same bus (no X server here, so the
// watcher is the only way to a tray).
TEST(QtNotifyAreaOnTheBus, AWatcherThatAnswersWithTheWrongTypeIsNoHost) {
  TStandIn watcher("wrong");
  ASSERT_TRUE(watcher.Ready);
  auto area = MakeNotifyArea();
  ASSERT_TRUE(watcher.Answered());
  EXPECT_FALSE(area->Available());
}

TEST(QtNotifyAreaOnTheBus, AWatcherThatHangsDoesNotStallTheEventLoop) {
  TStandIn watcher("hang");
  ASSERT_TRUE(watcher.Ready);
  // A tick every 20 ms for three seconds; the longest wait between two ticks
  // tells how long the loop was held up. The watcher never answers.
  QElapsedTimer clock;
  clock.start();
  auto area = MakeNotifyArea();
  qint64 last = clock.elapsed(), longest = last;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest = std::max(longest, clock.elapsed() - last);
    last = clock.elapsed();
  });
  tick.start(20);
  EventsUntil([&] { return clock.elapsed() > 3000; }, 60000);
  EXPECT_TRUE(watcher.Said("get")) << "the watcher was asked";
  EXPECT_LT(longest, 600) << "the event loop waited on the watcher";
  EXPECT_FALSE(area->Available());
}

TEST(QtNotifyAreaOnTheBus, AWatcherWithAHostIsANotificationArea) {
  TStandIn watcher("host");
  ASSERT_TRUE(watcher.Ready);
  auto area = MakeNotifyArea();
  EXPECT_TRUE(EventsUntil([&] { return area->Available(); }));
}

}  // namespace
