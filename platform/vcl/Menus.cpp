#include "platform/vcl/Menus.h"

#include <QAction>
#include <QPoint>

#include "platform/text/Win1250.h"

namespace vcl {

TPopupMenu::TPopupMenu(TComponent* AOwner)
    : TComponent(AOwner), FMenu(std::make_unique<QMenu>()) {}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Add(const std::string& Caption, TNotifyEvent OnClick) {
  QAction* action = FMenu->addAction(platform::FromWin1250(Caption));
  QObject::connect(action, &QAction::triggered, FMenu.get(), [this, OnClick = std::move(OnClick)] {
    if (OnClick) OnClick(this);
  });
}

int TPopupMenu::Count() const { return static_cast<int>(FMenu->actions().size()); }

QAction* TPopupMenu::Item(int Index) const { return FMenu->actions().at(Index); }

std::string TPopupMenu::Caption(int Index) const { return platform::ToWin1250(Item(Index)->text()); }

bool TPopupMenu::Visible(int Index) const { return Item(Index)->isVisible(); }

void TPopupMenu::SetVisible(int Index, bool Value) { Item(Index)->setVisible(Value); }

void TPopupMenu::Click(int Index) { Item(Index)->trigger(); }

void TPopupMenu::Popup(int X, int Y) { FMenu->exec(QPoint(X, Y)); }

}  // namespace vcl
