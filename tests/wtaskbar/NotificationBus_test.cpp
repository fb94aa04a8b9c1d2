// A notification through the desktop's notification service (the stand-in
// tests/tunnel/notify_standin.py on the private bus) carries the program's
// icon itself when no icon theme holds it.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/tray/NotifyArea.h"

using namespace platform::tray;

namespace {

QByteArray Log(const QString& Path) {
  QFile file(Path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool EventsUntil(const std::function<bool()>& Condition) {
  QElapsedTimer clock;
  clock.start();
  while (!Condition()) {
    if (clock.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

TEST(NotificationOnTheBus, AnIconNoThemeHoldsGoesAsPixels) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // No theme anywhere, and no PNG beside the test program.
  qputenv("XDG_DATA_HOME", dir.filePath("home").toLocal8Bit());
  qputenv("XDG_DATA_DIRS", dir.filePath("share").toLocal8Bit());
  const QString log = dir.filePath("notes.log");
  QProcess service;
  service.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(NOTIFY_STANDIN), log});
  ASSERT_TRUE(EventsUntil([&] { return Log(log).contains("ready\n"); }));

  auto area = MakeNotifyArea();
  TNotifyIconData data;
  data.cbSize = NotifyIconDataSize;
  data.Wnd = area->AllocateHWnd([](TMessage&) {});
  data.uFlags = NIF_ICON;
  QPixmap picture(24, 24);
  picture.fill(Qt::red);
  ASSERT_TRUE(area->ShellNotifyIcon(TNotifyIconMessage::NIM_ADD, data, QIcon(picture)));
  ASSERT_TRUE(area->ShowBalloon(data, "Vantrelix", "The tunnel stopped"));
  ASSERT_TRUE(EventsUntil([&] { return Log(log).contains("\nicon\t"); })) << Log(log).constData();
  EXPECT_TRUE(Log(log).contains("\nicon\t\t\t24x24\n")) << Log(log).constData();
  service.kill();
  service.waitForFinished();
}

}  // namespace
