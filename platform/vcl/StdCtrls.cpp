#include "platform/vcl/StdCtrls.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <qdrawutil.h>

#include "platform/text/Win1250.h"

namespace vcl {

using platform::FromWin1250;
using platform::ToWin1250;

bool TFormWindow::event(QEvent* Event) {
  if (Event->type() == QEvent::WindowActivate && OnActivate) OnActivate();
  return QWidget::event(Event);
}

void TFormWindow::closeEvent(QCloseEvent* Event) {
  if (!OnCloseRequest) return QWidget::closeEvent(Event);
  Event->ignore();
  OnCloseRequest();
}

void TFormWindow::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  if (Event->type() != QEvent::WindowStateChange || !isMinimized() || !OnMinimize) return;
  // Queued: the handler may hide the window, which must not happen inside
  // the platform's own handling of the state change.
  QTimer::singleShot(0, this, [this] {
    if (isMinimized() && OnMinimize) OnMinimize();
  });
}

void MakeToolWindow(QWidget* Window, int ClientWidth, int ClientHeight) {
  // CustomizeWindowHint with the title hint alone asks the window manager
  // for a caption bar without any buttons.
  Window->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  Window->setFixedSize(ClientWidth, ClientHeight);
}

void CenterOnScreen(QWidget* Window) {
  QScreen* screen = Window->screen() ? Window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame(QPoint(0, 0), Window->size());
  frame.moveCenter(screen->availableGeometry().center());
  Window->move(frame.topLeft());
}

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

// ---- group box, panel, texts, picture

TGroupBox::TGroupBox(QWidget* Parent, QRect Bounds, const std::string& Caption)
    : TControl(new QGroupBox(FromWin1250(Caption), Parent)) {
  Widget()->setGeometry(Bounds);
}

std::string TGroupBox::Caption() const {
  return ToWin1250(static_cast<QGroupBox*>(Widget())->title());
}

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

TPanel::TPanel(QWidget* Parent, QRect Bounds) : TControl(new TBevelPanel(Parent)) {
  Widget()->setGeometry(Bounds);
}

TStaticText::TStaticText(QWidget* Parent, QRect Bounds, const std::string& Caption,
                         Qt::Alignment Alignment)
    : TControl(new QLabel(FromWin1250(Caption), Parent)),
      FLabel(static_cast<QLabel*>(Widget())) {
  FLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  FLabel->setLineWidth(1);
  FLabel->setAlignment(Alignment | Qt::AlignTop);
  FLabel->setGeometry(Bounds);
}

std::string TStaticText::Caption() const { return ToWin1250(FLabel->text()); }

TLabel::TLabel(QWidget* Parent, QPoint Position, const std::string& Caption, int WrapWidth)
    : TControl(new QLabel(Parent)), FLabel(static_cast<QLabel*>(Widget())) {
  FLabel->move(Position);
  if (WrapWidth > 0) {
    FLabel->setWordWrap(true);
    FLabel->setFixedWidth(WrapWidth);
  }
  SetCaption(Caption);
}

std::string TLabel::Caption() const { return ToWin1250(FLabel->text()); }

void TLabel::SetCaption(const std::string& Value) {
  FLabel->setText(FromWin1250(Value));
  FLabel->adjustSize();
}

TImage::TImage(QWidget* Parent, QRect Bounds, const QPixmap& Picture)
    : TControl(new QLabel(Parent)) {
  auto* label = static_cast<QLabel*>(Widget());
  label->setScaledContents(true);
  label->setPixmap(Picture);
  label->setGeometry(Bounds);
}

// ---- edit box and check box

TEdit::TEdit(QWidget* Parent, QRect Bounds, const std::string& Text)
    : TControl(new QLineEdit(FromWin1250(Text), Parent)), FEdit(static_cast<QLineEdit*>(Widget())) {
  FEdit->setGeometry(Bounds);
  FEdit->setCursorPosition(0);
}

std::string TEdit::Text() const { return ToWin1250(FEdit->text()); }

void TEdit::SetText(const std::string& Value) { FEdit->setText(FromWin1250(Value)); }

TCheckBox::TCheckBox(QWidget* Parent, QRect Bounds, const std::string& Caption)
    : TControl(new QCheckBox(FromWin1250(Caption), Parent)), FBox(static_cast<QCheckBox*>(Widget())) {
  FBox->setGeometry(Bounds);
}

std::string TCheckBox::Caption() const { return ToWin1250(FBox->text()); }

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
class TComboBox::TFilter : public QObject {
 public:
  explicit TFilter(TComboBox* Owner) : FOwner(Owner) {}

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

TComboBox::TComboBox(QWidget* Parent, QRect Bounds, const std::string& Text, int ItemHeight)
    : TControl(new QComboBox(Parent)),
      FCombo(static_cast<QComboBox*>(Widget())),
      FFilter(std::make_unique<TFilter>(this)) {
  FCombo->setEditable(true);
  // Typed text never joins the list by itself; only the program adds items.
  FCombo->setInsertPolicy(QComboBox::NoInsert);
  // An editable combo box completes typed text inline from its items, so a
  // host typed as the start of a saved one would silently become that one.
  // Without a completer, Enter also matches an item only when it is typed
  // exactly (letter case included), and then the text stays what it was.
  FCombo->setCompleter(nullptr);
  FCombo->setItemDelegate(new TItemHeightDelegate(ItemHeight, FCombo));
  FCombo->setGeometry(Bounds);
  FCombo->setEditText(FromWin1250(Text));
  FCombo->installEventFilter(FFilter.get());
  FCombo->lineEdit()->installEventFilter(FFilter.get());
  QObject::connect(FCombo, &QComboBox::activated, FCombo, [this](int Index) {
    // The picked entry stands in the text before the event runs.
    FCombo->setEditText(FCombo->itemText(Index));
    if (OnClick) OnClick(nullptr);
  });
}

TComboBox::~TComboBox() {
  // The widget may outlive this wrapper for a moment while its parent goes.
  FCombo->removeEventFilter(FFilter.get());
  FCombo->lineEdit()->removeEventFilter(FFilter.get());
}

std::string TComboBox::Text() const { return ToWin1250(FCombo->currentText()); }

void TComboBox::SetText(const std::string& Value) {
  QString text = FromWin1250(Value);
  if (FCombo->currentText() != text) FCombo->setEditText(text);
}

std::string TComboBox::Item(int Index) const { return ToWin1250(FCombo->itemText(Index)); }

void TComboBox::SetItem(int Index, const std::string& Value) {
  // Replacing the item that was last picked must not change the text either.
  QString text = FCombo->currentText();
  FCombo->setItemText(Index, FromWin1250(Value));
  FCombo->setEditText(text);
}

void TComboBox::AddItem(const std::string& Value) {
  // Adding an item must not change the text standing in the edit field.
  QString text = FCombo->currentText();
  FCombo->addItem(FromWin1250(Value));
  FCombo->setEditText(text);
}

// ---- buttons

// Draws a speed button's bevel and caption; never takes the focus.
class TSpeedButton::TWidget : public QAbstractButton {
 public:
  explicit TWidget(QWidget* Parent) : QAbstractButton(Parent) { setFocusPolicy(Qt::NoFocus); }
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

TSpeedButton::TSpeedButton(QWidget* Parent, QRect Bounds, const std::string& Caption)
    : TControl(new TWidget(Parent)), FButton(static_cast<QAbstractButton*>(Widget())) {
  FButton->setText(FromWin1250(Caption));
  FButton->setGeometry(Bounds);
  QObject::connect(FButton, &QAbstractButton::clicked, FButton, [this] {
    if (OnClick) OnClick(nullptr);
  });
}

std::string TSpeedButton::Caption() const { return ToWin1250(FButton->text()); }

void TSpeedButton::SetCaption(const std::string& Value) { FButton->setText(FromWin1250(Value)); }

void TSpeedButton::SetFlat(bool Value) {
  static_cast<TWidget*>(FButton)->Flat = Value;
  FButton->update();
}

void TSpeedButton::SetMargin(int Value) {
  static_cast<TWidget*>(FButton)->Margin = Value;
  FButton->update();
}

TButton::TButton(QWidget* Parent, QRect Bounds, const std::string& Caption)
    : TControl(new QPushButton(FromWin1250(Caption), Parent)),
      FButton(static_cast<QPushButton*>(Widget())) {
  FButton->setGeometry(Bounds);
  QObject::connect(FButton, &QPushButton::clicked, FButton, [this] {
    if (OnClick) OnClick(nullptr);
  });
}

std::string TButton::Caption() const { return ToWin1250(FButton->text()); }

// ---- timer

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  FTimer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&FTimer, &QTimer::timeout, [this] {
    if (OnTimer) OnTimer(this);
  });
}

void TTimer::SetEnabled(bool Value) {
  if (!Value)
    FTimer.stop();
  else if (!FTimer.isActive())  // a running timer keeps its pending tick
    FTimer.start();
}

}  // namespace vcl
