#pragma once
// How a desktop notification shows the program's icon. The notification
// service finds an icon by its name only in the installed icon themes; a
// program run from its build folder, or installed where the themes do not
// look, has none there, and the service would show a blank. So the icon goes
// by name only when it is installed; otherwise as a PNG file's path (the
// image-path hint), or, when no file is found either, as its pixels (the
// image-data hint).
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace platform::tray {

struct TNotificationIcon {
  QString AppIcon;    // the Notify call's app_icon: the icon's name, a file URI, or empty
  QVariantMap Hints;  // image-path or image-data, when the name is not enough
};

// Name: the icon's name in the hicolor theme. DataDirs: the folders the
// themes live in (XDG data folders). Files: PNG files of the icon, the
// first that exists counts. Picture: the icon's pixels, the last resort.
TNotificationIcon NotificationIcon(const QString& Name, const QStringList& DataDirs,
                                   const QStringList& Files, const QImage& Picture);

// The pixels as the image-data hint carries them: RGBA bytes, not
// premultiplied, row after row, each row Picture.width() * 4 bytes.
QByteArray RgbaBytes(const QImage& Picture);

// The same for this program: the data folders of the XDG base directories;
// the PNG beside the program, or in the share folder of its install prefix.
TNotificationIcon ProgramNotificationIcon(const QString& Name, const QImage& Picture);

}  // namespace platform::tray
