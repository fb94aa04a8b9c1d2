#include "platform/vcl/StdCtrls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <qdrawutil.h>

#include "platform/text/Win1250.h"
#include "platform/vcl/QtForms.h"

namespace vcl {

using platform::FromWin1250;
using platform::ToWin1250;

// ---- what every control has

TControl::~TControl() = default;

TRect TControl::BoundsRect() const { return FWidget->geometry(); }
bool TControl::Enabled() const { return FWidget->isEnabled(); }
void TControl::SetEnabled(bool Value) { FWidget->setEnabled(Value); }
void TControl::SetVisible(bool Value) { FWidget->setVisible(Value); }
void TControl::SetFocus() { FWidget->setFocus(); }
// Qt's widgets carry their handlers themselves.
void TControl::Attach() {}

void TControl::SetFont(TFontKind Font) {
  if (Font == TFontKind::Small) return FWidget->setFont(SmallFont());
  QFont bold = FormFont();
  bold.setBold(true);
  FWidget->setFont(bold);
}

void SetTabOrder(std::initializer_list<TControl*> Controls) {
  const TControl* previous = nullptr;
  for (const TControl* control : Controls) {
    if (previous) QWidget::setTabOrder(previous->Widget(), control->Widget());
    previous = control;
  }
  if (Controls.size() > 0) (*Controls.begin())->SetFocus();
}

// ---- group box, panel, texts, picture

namespace {

template <class TWidget>
TWidget* As(HWND Widget) {
  return static_cast<TWidget*>(Widget);
}

}  // namespace

TGroupBox::TGroupBox(HWND Parent, TRect Bounds, const std::string& Caption)
    : TControl(new QGroupBox(FromWin1250(Caption), Parent)) {
  Widget()->setGeometry(Bounds);
}

std::string TGroupBox::Caption() const { return ToWin1250(As<QGroupBox>(Widget())->title()); }

namespace {

// Outer bevel lowered, inner bevel raised, one pixel each.
class TBevelPanel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    qDrawShadePanel(&painter, rect(), palette(), /*sunken=*/true, 1);
    qDrawShadePanel(&painter, rect().adjusted(1, 1, -1, -1), palette(), /*sunken=*/false, 1);
  }
};

}  // namespace

TPanel::TPanel(HWND Parent, TRect Bounds) : TControl(new TBevelPanel(Parent)) {
  Widget()->setGeometry(Bounds);
}

TStaticText::TStaticText(HWND Parent, TRect Bounds, const std::string& Caption,
                         TAlignment Alignment)
    : TControl(new QLabel(FromWin1250(Caption), Parent)) {
  auto* label = As<QLabel>(Widget());
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setLineWidth(1);
  label->setAlignment((Alignment == TAlignment::taCenter ? Qt::AlignHCenter : Qt::AlignLeft) |
                      Qt::AlignTop);
  label->setGeometry(Bounds);
}

std::string TStaticText::Caption() const { return ToWin1250(As<QLabel>(Widget())->text()); }

TLabel::TLabel(HWND Parent, TPoint Position, const std::string& Caption, int WrapWidth)
    : TControl(new QLabel(Parent)), FWrapWidth(WrapWidth) {
  auto* label = As<QLabel>(Widget());
  label->move(Position);
  if (WrapWidth > 0) {
    label->setWordWrap(true);
    label->setFixedWidth(WrapWidth);
  }
  SetCaption(Caption);
}

std::string TLabel::Caption() const { return ToWin1250(As<QLabel>(Widget())->text()); }

void TLabel::SetCaption(const std::string& Value) {
  auto* label = As<QLabel>(Widget());
  label->setText(FromWin1250(Value));
  label->adjustSize();
}

TImage::TImage(HWND Parent, TRect Bounds, const TIcon& Picture)
    : TControl(new QLabel(Parent)), FPicture(Picture) {
  auto* label = As<QLabel>(Widget());
  label->setScaledContents(true);
  // The icon's smallest drawing, stretched as the picture it stands for.
  label->setPixmap(Picture.pixmap(QSize(16, 16)));
  label->setGeometry(Bounds);
}

// ---- edit box and check box

TEdit::TEdit(HWND Parent, TRect Bounds, const std::string& Text)
    : TControl(new QLineEdit(FromWin1250(Text), Parent)) {
  auto* edit = As<QLineEdit>(Widget());
  edit->setGeometry(Bounds);
  edit->setCursorPosition(0);
}

std::string TEdit::Text() const { return ToWin1250(As<QLineEdit>(Widget())->text()); }
void TEdit::SetText(const std::string& Value) { As<QLineEdit>(Widget())->setText(FromWin1250(Value)); }
bool TEdit::ReadOnly() const { return As<QLineEdit>(Widget())->isReadOnly(); }
void TEdit::SetReadOnly(bool Value) { As<QLineEdit>(Widget())->setReadOnly(Value); }
void TEdit::Command(unsigned) {}

TCheckBox::TCheckBox(HWND Parent, TRect Bounds, const std::string& Caption)
    : TControl(new QCheckBox(FromWin1250(Caption), Parent)) {
  Widget()->setGeometry(Bounds);
}

std::string TCheckBox::Caption() const { return ToWin1250(As<QCheckBox>(Widget())->text()); }
bool TCheckBox::Checked() const { return As<QCheckBox>(Widget())->isChecked(); }
void TCheckBox::SetChecked(bool Value) { As<QCheckBox>(Widget())->setChecked(Value); }
void TCheckBox::Command(unsigned) {}

// ---- combo box

namespace {

class TItemHeightDelegate : public QStyledItemDelegate {
 public:
  TItemHeightDelegate(int Height, QObject* Parent) : QStyledItemDelegate(Parent), FHeight(Height) {}
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QSize size = QStyledItemDelegate::sizeHint(Option, Index);
    size.setHeight(FHeight);
    return size;
  }

 private:
  int FHeight;
};

}  // namespace

// Turns focus changes and double clicks into the combo box's events. Focus
// that moves to the drop-down list or leaves with the whole window is no
// move between the form's controls, so it raises nothing.
class TComboBox::TImpl : public QObject {
 public:
  explicit TImpl(TComboBox* Owner) : FOwner(Owner) {}

  bool eventFilter(QObject*, QEvent* Event) override {
    switch (Event->type()) {
      case QEvent::FocusIn:
      case QEvent::FocusOut: {
        auto reason = static_cast<QFocusEvent*>(Event)->reason();
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) break;
        const TNotifyEvent& handler =
            Event->type() == QEvent::FocusIn ? FOwner->OnEnter : FOwner->OnExit;
        if (handler) handler(nullptr);
        break;
      }
      case QEvent::MouseButtonDblClick:
        if (FOwner->OnDblClick) FOwner->OnDblClick(nullptr);
        break;
      default:
        break;
    }
    return false;
  }

 private:
  TComboBox* FOwner;
};

namespace {

QComboBox* Combo(HWND Widget) { return As<QComboBox>(Widget); }

}  // namespace

TComboBox::TComboBox(HWND Parent, TRect Bounds, const std::string& Text, int ItemHeight)
    : TControl(new QComboBox(Parent)), FImpl(std::make_unique<TImpl>(this)) {
  QComboBox* combo = Combo(Widget());
  combo->setEditable(true);
  // Typed text never joins the list by itself; only the program adds items.
  combo->setInsertPolicy(QComboBox::NoInsert);
  // An editable combo box completes typed text inline from its items, so a
  // host typed as the start of a saved one would silently become that one.
  // Without a completer, Enter also matches an item only when it is typed
  // exactly (letter case included), and then the text stays what it was.
  combo->setCompleter(nullptr);
  combo->setItemDelegate(new TItemHeightDelegate(ItemHeight, combo));
  combo->setGeometry(Bounds);
  combo->setEditText(FromWin1250(Text));
  combo->installEventFilter(FImpl.get());
  combo->lineEdit()->installEventFilter(FImpl.get());
  QObject::connect(combo, &QComboBox::activated, combo, [this, combo](int Index) {
    // The picked entry stands in the text before the event runs.
    combo->setEditText(combo->itemText(Index));
    if (OnClick) OnClick(nullptr);
  });
}

TComboBox::~TComboBox() {
  // The widget may outlive this wrapper for a moment while its parent goes.
  Combo(Widget())->removeEventFilter(FImpl.get());
  Combo(Widget())->lineEdit()->removeEventFilter(FImpl.get());
}

std::string TComboBox::Text() const { return ToWin1250(Combo(Widget())->currentText()); }

void TComboBox::SetText(const std::string& Value) {
  QString text = FromWin1250(Value);
  if (Combo(Widget())->currentText() != text) Combo(Widget())->setEditText(text);
}

int TComboBox::ItemCount() const { return Combo(Widget())->count(); }

std::string TComboBox::Item(int Index) const { return ToWin1250(Combo(Widget())->itemText(Index)); }

void TComboBox::SetItem(int Index, const std::string& Value) {
  // Replacing the item that was last picked must not change the text either.
  QComboBox* combo = Combo(Widget());
  QString text = combo->currentText();
  combo->setItemText(Index, FromWin1250(Value));
  combo->setEditText(text);
}

void TComboBox::AddItem(const std::string& Value) {
  // Adding an item must not change the text standing in the edit field.
  QComboBox* combo = Combo(Widget());
  QString text = combo->currentText();
  combo->addItem(FromWin1250(Value));
  combo->setEditText(text);
}

// Qt's focus events reach the handlers through the filter.
void TComboBox::Command(unsigned) {}
void TComboBox::Entered() {}
void TComboBox::Exited() {}

// ---- buttons

namespace {

// Draws a speed button's bevel and caption; never takes the focus.
class TSpeedButtonWidget : public QAbstractButton {
 public:
  explicit TSpeedButtonWidget(QWidget* Parent) : QAbstractButton(Parent) { setFocusPolicy(Qt::NoFocus); }
  bool Flat = false;
  int Margin = -1;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const bool sunken = isDown();
    const bool bevel = !Flat || sunken || (isEnabled() && underMouse());
    if (Flat) {
      if (bevel) qDrawShadePanel(&painter, rect(), palette(), sunken, 1);
    } else {
      qDrawWinButton(&painter, rect(), palette(), sunken, &palette().brush(QPalette::Button));
    }
    QRect area = rect().adjusted(2, 1, -2, -1);
    if (sunken) area.translate(1, 1);
    int align = Qt::AlignVCenter | Qt::TextShowMnemonic;
    if (Margin >= 0) {
      area.setLeft(Margin + 2);
      align |= Qt::AlignLeft;
    } else {
      align |= Qt::AlignHCenter;
    }
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                   QPalette::ButtonText));
    painter.drawText(area, align, text());
  }
  void enterEvent(QEnterEvent* Event) override {
    QAbstractButton::enterEvent(Event);
    update();
  }
  void leaveEvent(QEvent* Event) override {
    QAbstractButton::leaveEvent(Event);
    update();
  }
};

}  // namespace

TSpeedButton::TSpeedButton(HWND Parent, TRect Bounds, const std::string& Caption)
    : TControl(new TSpeedButtonWidget(Parent)) {
  auto* button = As<QAbstractButton>(Widget());
  button->setText(FromWin1250(Caption));
  button->setGeometry(Bounds);
  QObject::connect(button, &QAbstractButton::clicked, button, [this] {
    if (OnClick) OnClick(nullptr);
  });
}

std::string TSpeedButton::Caption() const { return ToWin1250(As<QAbstractButton>(Widget())->text()); }

void TSpeedButton::SetCaption(const std::string& Value) {
  As<QAbstractButton>(Widget())->setText(FromWin1250(Value));
}

void TSpeedButton::SetFlat(bool Value) {
  As<TSpeedButtonWidget>(Widget())->Flat = Value;
  Widget()->update();
}

void TSpeedButton::SetMargin(int Value) {
  As<TSpeedButtonWidget>(Widget())->Margin = Value;
  Widget()->update();
}

void TSpeedButton::Click() { As<QAbstractButton>(Widget())->click(); }
void TSpeedButton::Command(unsigned) {}

TButton::TButton(HWND Parent, TRect Bounds, const std::string& Caption)
    : TControl(new QPushButton(FromWin1250(Caption), Parent)) {
  auto* button = As<QPushButton>(Widget());
  button->setGeometry(Bounds);
  QObject::connect(button, &QPushButton::clicked, button, [this] {
    if (OnClick) OnClick(nullptr);
  });
}

std::string TButton::Caption() const { return ToWin1250(As<QPushButton>(Widget())->text()); }
void TButton::SetDefault(bool Value) { As<QPushButton>(Widget())->setDefault(Value); }
void TButton::Click() { As<QPushButton>(Widget())->click(); }
void TButton::Command(unsigned) {}

// ---- timer

class TTimer::TImpl {
 public:
  QTimer Timer;
};

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), FImpl(std::make_unique<TImpl>()) {
  FImpl->Timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&FImpl->Timer, &QTimer::timeout, [this] {
    if (OnTimer) OnTimer(this);
  });
}

TTimer::~TTimer() = default;

bool TTimer::Enabled() const { return FImpl->Timer.isActive(); }

void TTimer::SetEnabled(bool Value) {
  if (!Value)
    FImpl->Timer.stop();
  else if (!FImpl->Timer.isActive())  // a running timer keeps its pending tick
    FImpl->Timer.start();
}

int TTimer::Interval() const { return FImpl->Timer.interval(); }
void TTimer::SetInterval(int Milliseconds) { FImpl->Timer.setInterval(Milliseconds); }
int TTimer::TimerId() const { return FImpl->Timer.timerId(); }

}  // namespace vcl
