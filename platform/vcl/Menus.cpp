#include "platform/vcl/Menus.h"

#include <QAction>
#include <QMenu>
#include <QPoint>

#include "platform/text/Win1250.h"

namespace vcl {

class TPopupMenu::TItems : public QMenu {};

TPopupMenu::TPopupMenu(TComponent* AOwner)
    : TComponent(AOwner), FItems(std::make_unique<TItems>()) {}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Add(const std::string& Caption, TNotifyEvent OnClick, const std::string& Hint,
                     bool Visible) {
  QAction* action = FItems->addAction(platform::FromWin1250(Caption));
  if (Caption == "-") action->setSeparator(true);
  // Menu hints are kept but not shown: nothing displays status tips here.
  action->setStatusTip(platform::FromWin1250(Hint));
  action->setVisible(Visible);
  QObject::connect(action, &QAction::triggered, FItems.get(), [this, OnClick = std::move(OnClick)] {
    if (OnClick) OnClick(this);
  });
}

int TPopupMenu::Count() const { return static_cast<int>(FItems->actions().size()); }

namespace {

QAction* Item(QMenu& Menu, int Index) { return Menu.actions().at(Index); }

}  // namespace

std::string TPopupMenu::Caption(int Index) const {
  return platform::ToWin1250(Item(*FItems, Index)->text());
}

bool TPopupMenu::Visible(int Index) const { return Item(*FItems, Index)->isVisible(); }

void TPopupMenu::SetVisible(int Index, bool Value) { Item(*FItems, Index)->setVisible(Value); }

void TPopupMenu::Click(int Index) { Item(*FItems, Index)->trigger(); }

void TPopupMenu::Popup(int X, int Y) { FItems->exec(QPoint(X, Y)); }

HMENU TPopupMenu::Handle() const { return FItems.get(); }

}  // namespace vcl
