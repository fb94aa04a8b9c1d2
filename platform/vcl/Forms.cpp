#include "platform/vcl/Forms.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include "platform/text/Win1250.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/QtForms.h"

namespace vcl {

QFont FormFont() {
  QFont font;
  font.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "DejaVu Sans", "Liberation Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  // The stand-ins run wider than MS Sans Serif; their condensed face keeps
  // the captions inside the fixed control sizes.
  if (!QFontInfo(font).family().contains("Sans Serif")) font.setStretch(QFont::Condensed);
  return font;
}

QFont SmallFont() {
  QFont font;
  font.setFamilies({"Terminal", "Fixed", "DejaVu Sans Mono"});
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(8);
  font.setBold(true);
  return font;
}

bool TForm::TWindow::event(QEvent* Event) {
  if (Event->type() == QEvent::WindowActivate && FForm.OnActivate) FForm.OnActivate();
  return QWidget::event(Event);
}

void TForm::TWindow::closeEvent(QCloseEvent* Event) {
  if (!FForm.OnCloseRequest) return QWidget::closeEvent(Event);
  Event->ignore();
  FForm.OnCloseRequest();
}

void TForm::TWindow::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  if (Event->type() != QEvent::WindowStateChange || !isMinimized() || !FForm.OnMinimize) return;
  // Queued: the handler may hide the window, which must not happen inside
  // the platform's own handling of the state change.
  QTimer::singleShot(0, this, [this] {
    if (isMinimized() && FForm.OnMinimize) FForm.OnMinimize();
  });
}

TForm::TForm(TComponent* AOwner) : TComponent(AOwner), FWindow(std::make_unique<TWindow>(*this)) {}

TForm::~TForm() { DestroyComponents(); }

HWND TForm::Handle() const { return FWindow.get(); }

std::string TForm::Caption() const { return platform::ToWin1250(FWindow->windowTitle()); }

void TForm::SetCaption(const std::string& Value) {
  FWindow->setWindowTitle(platform::FromWin1250(Value));
}

bool TForm::Visible() const { return FWindow->isVisible() && !FWindow->isMinimized(); }

void TForm::Show() {
  FWindow->setWindowState(FWindow->windowState() & ~Qt::WindowMinimized);
  FWindow->show();
  BringToFront();
}

void TForm::Hide() { FWindow->hide(); }

void TForm::Close() { FWindow->close(); }

void TForm::BringToFront() {
  FWindow->raise();
  FWindow->activateWindow();
}

void TForm::SetToolWindow(int ClientWidth, int ClientHeight) {
  // CustomizeWindowHint with the title hint alone asks the window manager
  // for a caption bar without any buttons.
  FWindow->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  FWindow->setFixedSize(ClientWidth, ClientHeight);
  FWindow->setFont(FormFont());
}

void TForm::SetClientHeight(int ClientHeight) { FWindow->setFixedHeight(ClientHeight); }

void TForm::CenterOnScreen() {
  QScreen* screen = FWindow->screen() ? FWindow->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame(QPoint(0, 0), FWindow->size());
  frame.moveCenter(screen->availableGeometry().center());
  FWindow->move(frame.topLeft());
}

void TForm::SetIcon(const TIcon& Icon) { FWindow->setWindowIcon(Icon); }

void TForm::SetContextMenuItem(TPopupMenu* Menu, int Index) {
  // The menu's own action: it is shown exactly while the item is.
  FWindow->addAction(Menu->Handle()->actions().at(Index));
  FWindow->setContextMenuPolicy(Qt::ActionsContextMenu);
}

}  // namespace vcl
