#include "app/ProgramIcon.h"

QPixmap ProgramPixmap() { return QPixmap(QStringLiteral(":/vantrelix/vantrelix.png")); }

QIcon ProgramIcon() { return QIcon(ProgramPixmap()); }
