// The yardstick of the start-up and idle benchmarks: the least a Qt program
// with a window and a tray icon does. The window has the panel's size and a
// title of its own; --hidden keeps it hidden, as the panel is while the
// tunnel runs.
#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Minimal tray window");
  window.resize(346, 108);
  QPixmap picture(16, 16);
  picture.fill(Qt::darkGreen);
  QSystemTrayIcon tray{QIcon(picture)};
  tray.show();
  if (argc < 2 || std::strcmp(argv[1], "--hidden") != 0) window.show();
  return app.exec();
}
