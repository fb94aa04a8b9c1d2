// The icon a notification names: by its theme name only where a theme holds
// it, else a PNG file, else its pixels.
#include <QDBusArgument>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "platform/tray/NotificationIcon.h"

using namespace platform::tray;

namespace {

void Touch(const QString& Path) {
  QDir().mkpath(QFileInfo(Path).path());
  QFile file(Path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(NotificationIcon, ByNameOnlyWhenInstalledElseFileElsePixels) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString themes = root.filePath("share"), other = root.filePath("other");
  const QString png = root.filePath("bin/vantrelix.png"), missing = root.filePath("none.png");
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(QColor(255, 0, 0, 128));
  const QString pngUri = QUrl::fromLocalFile(png).toString();
  Touch(png);

  struct Case {
    const char* name;
    QString installed;  // a theme file made for the case, if any
    QStringList files;
    QString appIcon, imagePath;
    bool imageData;
  } cases[] = {
      {"installed 48", themes + "/icons/hicolor/48x48/apps/vantrelix.png", {png}, "vantrelix", "", false},
      {"installed scalable", themes + "/icons/hicolor/scalable/apps/vantrelix.svg", {}, "vantrelix", "", false},
      {"another name installed", themes + "/icons/hicolor/48x48/apps/other.png", {missing, png}, pngUri,
       pngUri, false},
      {"nothing installed, a file", "", {missing, png}, pngUri, pngUri, false},
      {"nothing at all", "", {missing}, "", "", true},
  };
  for (const Case& c : cases) {
    QDir(themes).removeRecursively();
    if (!c.installed.isEmpty()) Touch(c.installed);
    const TNotificationIcon icon = NotificationIcon("vantrelix", {other, themes}, c.files, picture);
    EXPECT_EQ(icon.AppIcon, c.appIcon) << c.name;
    EXPECT_EQ(icon.Hints.value("image-path").toString(), c.imagePath) << c.name;
    EXPECT_EQ(icon.Hints.contains("image-data"), c.imageData) << c.name;
  }
}

TEST(NotificationIcon, PixelsGoAsRgbaBytesRowByRow) {
  QImage picture(3, 2, QImage::Format_ARGB32);
  picture.fill(QColor(10, 20, 30, 40));
  picture.setPixelColor(2, 1, QColor(1, 2, 3, 255));
  const QByteArray bytes = RgbaBytes(picture);
  ASSERT_EQ(bytes.size(), 3 * 2 * 4);
  EXPECT_EQ(bytes.left(4), QByteArray("\x0a\x14\x1e\x28", 4)) << "red, green, blue, alpha";
  EXPECT_EQ(bytes.right(4), QByteArray("\x01\x02\x03\xff", 4)) << "the last pixel last";
  const QVariant data = NotificationIcon("vantrelix", {}, {}, picture).Hints.value("image-data");
  ASSERT_TRUE(data.canConvert<QDBusArgument>());
  EXPECT_EQ(data.value<QDBusArgument>().currentSignature(), "(iiibiiay)");
}

}  // namespace
