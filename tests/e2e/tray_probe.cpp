// A tiny program that owns a tray icon with a menu and reports what the icon
// does, one line each on stdout: "ready", "click", "dblclick", "popup X Y",
// "posted 1024 0 0" (the message after the menu closed), "item CAPTION",
// "bye". The menu's last item, "Exit", ends it. An argument replaces the
// tooltip (Windows-1250 bytes).
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/tray/QtNotifyArea.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "wtaskbar/WTaskBar.h"

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Reports the messages posted to the form's window.
class ProbeFilter : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != platform::tray::TPostedMessage::Type()) return false;
    const auto* m = static_cast<platform::tray::TPostedMessage*>(e);
    Say("posted " + std::to_string(m->Msg()) + " " + std::to_string(m->WParam()) + " " +
        std::to_string(m->LParam()));
    return true;
  }
};

class ProbeMenu : public vcl::TPopupMenu {
 public:
  using vcl::TPopupMenu::TPopupMenu;
  void Popup(int X, int Y) override {
    Say("popup " + std::to_string(X) + " " + std::to_string(Y));
    vcl::TPopupMenu::Popup(X, Y);
  }
};

QIcon ProbeIcon() {
  QPixmap pixmap(22, 22);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0, 120, 60));
  p.setPen(QPen(Qt::black, 1));
  p.drawEllipse(1, 1, 20, 20);
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setBold(true);
  font.setPixelSize(13);
  p.setFont(font);
  p.drawText(pixmap.rect(), Qt::AlignCenter, "V");
  return QIcon(pixmap);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  {
    vcl::TForm form(nullptr);
    ProbeFilter filter;
    form.Handle()->installEventFilter(&filter);
    auto* bar = new TWinTaskbar(&form);
    auto* menu = new ProbeMenu(&form);
    for (const char* caption : {"Start Service", "Stop Service", "Show Panel", "Hide Panel"})
      menu->Add(caption, [caption](vcl::TComponent*) { Say(std::string("item ") + caption); });
    menu->Add("Exit", [](vcl::TComponent*) {
      Say("item Exit");
      QCoreApplication::quit();
    });
    bar->SetHint(argc > 1 ? argv[1] : "Vantrel NOT running");
    bar->Icon() = ProbeIcon();
    bar->SetOnClick([](vcl::TComponent*) { Say("click"); });
    bar->SetOnDblClick([](vcl::TComponent*) { Say("dblclick"); });
    bar->SetPopUpMenu(menu);
    bar->SetShowIcon(true);
    Say("ready");
    app.exec();
  }
  Say("bye");
  return 0;
}
