#include "platform/tray/NotificationIcon.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace platform::tray {

namespace {

// The theme files a notification service may find the icon in.
bool InstalledInTheme(const QString& Name, const QStringList& DataDirs) {
  QStringList files = {QStringLiteral("icons/hicolor/scalable/apps/%1.svg").arg(Name),
                       QStringLiteral("pixmaps/%1.png").arg(Name)};
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    files << QStringLiteral("icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(Name);
  for (const QString& dir : DataDirs)
    for (const QString& file : files)
      if (QFileInfo::exists(dir + QLatin1Char('/') + file)) return true;
  return false;
}

// The image-data hint: width, height, bytes per row, alpha, bits per
// sample, channels, and the pixels.
QVariant ImageData(const QImage& Picture) {
  QDBusArgument data;
  data.beginStructure();
  data << Picture.width() << Picture.height() << Picture.width() * 4 << true << 8 << 4
       << RgbaBytes(Picture);
  data.endStructure();
  return QVariant::fromValue(data);
}

}  // namespace

QByteArray RgbaBytes(const QImage& Picture) {
  const QImage rgba = Picture.convertToFormat(QImage::Format_RGBA8888);
  QByteArray bytes;
  for (int y = 0; y < rgba.height(); ++y)
    bytes.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), rgba.width() * 4);
  return bytes;
}

TNotificationIcon NotificationIcon(const QString& Name, const QStringList& DataDirs,
                                   const QStringList& Files, const QImage& Picture) {
  if (InstalledInTheme(Name, DataDirs)) return {Name, {}};
  for (const QString& file : Files) {
    if (!QFileInfo(file).isFile()) continue;
    const QString uri = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString();
    return {uri, {{QStringLiteral("image-path"), uri}}};
  }
  if (Picture.isNull()) return {};
  return {QString(), {{QStringLiteral("image-data"), ImageData(Picture)}}};
}

TNotificationIcon ProgramNotificationIcon(const QString& Name, const QImage& Picture) {
  const QString here = QCoreApplication::applicationDirPath();
  const QString png = Name + QStringLiteral(".png");
  return NotificationIcon(
      Name, QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation),
      {here + QLatin1Char('/') + png,
       here + QStringLiteral("/../share/icons/hicolor/48x48/apps/") + png},
      Picture);
}

}  // namespace platform::tray
