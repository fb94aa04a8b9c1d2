#pragma once
// The program's one 16 x 16 picture: tray icon, About picture and window icon.
#include <QIcon>
#include <QPixmap>

QPixmap ProgramPixmap();
QIcon ProgramIcon();
