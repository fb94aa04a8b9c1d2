#include "app/ProgramIcon.h"

QPixmap ProgramPixmap() { return QPixmap(QStringLiteral(":/vantrelix/vantrelix.png")); }

QIcon ProgramIcon() {
  QIcon icon(ProgramPixmap());
  for (int size : LargerIconSizes)
    icon.addFile(QStringLiteral(":/vantrelix/icons/vantrelix-%1.png").arg(size), QSize(size, size));
  return icon;
}
