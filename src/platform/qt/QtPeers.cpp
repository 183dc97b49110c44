#include "platform/qt/QtPeers.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <memory>

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/qt/QtFormPeer.h"
#include "platform/qt/QtPeerSupport.h"

namespace zk {
namespace {

// Mouse input of a control: presses and double-clicks are the control's own and never reach
// the window background; a release is reported when the control has a handler for it.
template <class Base>
class MouseWidget : public Base {
 public:
  MouseWidget(TControl& control, QWidget* parent) : Base(parent), control_(control) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    e->accept();
    if (IsReportedButton(e->button()))
      control_.MouseDown(ToButton(e->button()), e->position().x(), e->position().y());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    if (IsReportedButton(e->button()))
      control_.MouseUp(ToButton(e->button()), e->position().x(), e->position().y());
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    // Qt sends press, release, double-click, release: the double-click stands in for the
    // second press.
    e->accept();
    control_.DblClick();
  }
  TControl& control_;
};

// A group box that paints its own colour over the whole panel, with its caption in the frame.
class GroupBoxWidget : public MouseWidget<QWidget> {
 public:
  using MouseWidget::MouseWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(control_.Color()));
    const QFontMetrics fm(font());
    const int frameTop = fm.height() / 2;
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
    p.drawRect(QRect(0, frameTop, width() - 1, height() - frameTop - 1));
    const QString caption = QString::fromStdString(control_.Caption());
    if (!caption.isEmpty()) {
      const int textWidth = fm.horizontalAdvance(caption);
      const QRect textRect(7, 0, textWidth + 2, fm.height());
      p.fillRect(textRect, ToQColor(control_.Color()));
      p.setPen(ToQColor(control_.Font().Color));
      p.drawText(textRect, Qt::AlignCenter, caption);
    }
  }
};

class LabelWidget : public MouseWidget<QLabel> {
 public:
  LabelWidget(TControl& control, QWidget* parent) : MouseWidget(control, parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
};

class QtPeer : public ControlPeer {
 public:
  QtPeer(TControl& control, QWidget* widget) : control_(control), widget_(widget) {
    widget->setObjectName(QString::fromStdString(control.Name()));
    // The control's visibility shows it, once its place is set: a child shown before it has a
    // size is first given one by a pass over its contents.
    ApplyAll();
  }
  ~QtPeer() override { delete widget_.data(); }

  QWidget* Widget() const { return widget_; }

  // Paints at once what has changed since the last paint, and only that: a tick changes one
  // label, and the panel's other labels need not be laid out and drawn again. What is waiting
  // to be painted waits as one update request on the window; taking it now paints every
  // region marked since, in one pass with one flush to the X server.
  void Repaint() override {
    if (!widget_ || !widget_->isVisible()) return;
    QCoreApplication::sendPostedEvents(widget_->window(), QEvent::UpdateRequest);
  }

  void Changed(Prop what) override {
    if (!widget_) return;
    switch (what) {
      case Prop::Bounds:
      case Prop::Anchors:
        ApplyBounds();
        break;
      case Prop::Visible:
        widget_->setVisible(control_.Visible());
        break;
      case Prop::Enabled:
        widget_->setEnabled(control_.Enabled());
        break;
      case Prop::Font:
        widget_->setFont(QtFontOf(control_.Font()));
        ApplyBounds();
        break;
      case Prop::Hint:
        widget_->setToolTip(QString::fromStdString(control_.Hint()));
        widget_->setToolTipDuration(Application().HintHidePause);
        break;
      case Prop::Cursor:
        widget_->setCursor(control_.Cursor() == TCursor::crHandPoint ? Qt::PointingHandCursor
                                                                     : Qt::ArrowCursor);
        break;
      case Prop::TabStop:
        // Left out of tab navigation, but a click still gives it the focus (an edit box
        // must take typing).
        widget_->setFocusPolicy(control_.TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
        break;
      case Prop::Accessibility:
        ApplyAccessibility();
        break;
      default:
        ChangedSpecific(what);
        break;
    }
  }

 protected:
  virtual void ChangedSpecific(Prop what) {
    if (what == Prop::Color) widget_->update();
  }
  // What a screen reader is told. Without a name of its own a control keeps the one Qt gives
  // it: its text, or the label that names it (see LabelPeer).
  virtual void ApplyAccessibility() {
    widget_->setAccessibleName(QString::fromStdString(control_.AccessibleName()));
    widget_->setAccessibleDescription(QString::fromStdString(control_.AccessibleDescription()));
  }
  void ApplyAll() {
    for (Prop p : {Prop::Bounds, Prop::Visible, Prop::Enabled, Prop::Caption, Prop::Color,
                   Prop::Font, Prop::Hint, Prop::Cursor, Prop::TabStop, Prop::Items,
                   Prop::ItemIndex, Prop::Checked, Prop::Text})
      Changed(p);
  }
  // The size the widget is shown with; the designed one unless the kind says otherwise.
  virtual QSize ShownSize() const { return QSize(control_.Width(), control_.Height()); }
  void ApplyBounds() {
    const QSize size = ShownSize();
    int left = control_.Left();
    if (control_.AnchorRight() && widget_->parentWidget()) {
      // Keep the designed distance to the right edge of the parent.
      if (rightMargin_ < 0) rightMargin_ = DesignParentWidth() - left - control_.Width();
      left = widget_->parentWidget()->width() - rightMargin_ - control_.Width();
      if (!parentWatch_) {
        parentWatch_ = true;
        widget_->parentWidget()->installEventFilter(new ResizeFollower(this, widget_));
      }
    }
    widget_->setGeometry(left, control_.Top(), size.width(), size.height());
  }
  // The width that the parent lays its children out in: a window's client width.
  int DesignParentWidth() const {
    const TControl* parent = control_.Parent();
    if (auto* form = dynamic_cast<const TForm*>(parent)) return form->ClientWidth();
    return parent ? parent->Width() : 0;
  }

  TControl& control_;
  QPointer<QWidget> widget_;

 private:
  struct ResizeFollower : QObject {
    ResizeFollower(QtPeer* peer, QObject* parent) : QObject(parent), peer_(peer) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Resize) peer_->ApplyBounds();
      return false;
    }
    QtPeer* peer_;
  };
  int rightMargin_ = -1;
  bool parentWatch_ = false;
};

QWidget* ParentWidget(const TControl& control) {
  return control.Parent() ? WidgetOf(*control.Parent()) : nullptr;
}

// A panel is told to a screen reader as a group of the controls on it, named by its caption
// (a plain widget would be an unnamed filler).
QAccessibleInterface* PanelAccessible(const QString&, QObject* object) {
  if (auto* panel = dynamic_cast<GroupBoxWidget*>(object))
    return new QAccessibleWidget(panel, QAccessible::Grouping);
  return nullptr;
}

class GroupBoxPeer : public QtPeer {
 public:
  explicit GroupBoxPeer(TControl& c) : QtPeer(c, new GroupBoxWidget(c, ParentWidget(c))) {
    static const bool installed = (QAccessible::installFactory(&PanelAccessible), true);
    (void)installed;
  }
  void ChangedSpecific(Prop what) override {
    if (what == Prop::Caption) ApplyAccessibility();
    widget_->update();
  }
  void ApplyAccessibility() override {
    const std::string& own = control_.AccessibleName();
    widget_->setAccessibleName(QString::fromStdString(own.empty() ? control_.Caption() : own));
    widget_->setAccessibleDescription(QString::fromStdString(control_.AccessibleDescription()));
  }
};

// The size of one line of text in a font. Measuring lays the text out, and a label is measured
// at each change of its text or font; the nine panels are built with the same few texts, so
// each is laid out once per font. A running time shows a new text every second: the store is
// emptied when it grows past what the design's texts need, so it never grows with the run.
QSize TextSize(const QFont& font, const QString& text) {
  static QHash<QString, QSize> measured;
  const QString key = font.key() + QLatin1Char('\n') + text;
  auto it = measured.constFind(key);
  if (it == measured.constEnd()) {
    if (measured.size() >= 64) measured.clear();
    it = measured.insert(key, QFontMetrics(font).size(Qt::TextSingleLine, text));
  }
  return *it;
}

// Labels are sized to their text: where the face that stands in for the designed one is
// wider, the label grows rather than cut its text off.
class LabelPeer : public QtPeer {
 public:
  explicit LabelPeer(TControl& c) : QtPeer(c, new LabelWidget(c, ParentWidget(c))) {
    widget_->setFocusPolicy(Qt::NoFocus);
  }
  // A label never takes the focus. A QLabel that may take it keeps its text in an editing
  // document, rebuilt while it paints after each change of text; the rebuild asks for a
  // second paint of the label and of the panel under it, twice per tick of a timer.
  void Changed(Prop what) override {
    if (what != Prop::TabStop) QtPeer::Changed(what);
  }
  QSize ShownSize() const override {
    const QSize text = TextSize(widget_->font(), QString::fromStdString(control_.Caption()));
    return QtPeer::ShownSize().expandedTo(text);
  }
  // The label is its control's buddy: Qt names an edit box after it, and tells the relation,
  // which is how a combo box is named on Linux.
  void ApplyAccessibility() override {
    QtPeer::ApplyAccessibility();
    const TControl* named = static_cast<TLabel&>(control_).FocusControl();
    static_cast<QLabel*>(widget_.data())->setBuddy(named ? WidgetOf(*named) : nullptr);
  }
  void ChangedSpecific(Prop what) override {
    auto* label = static_cast<QLabel*>(widget_.data());
    if (what == Prop::Caption) {
      label->setText(QString::fromStdString(control_.Caption()));
      ApplyBounds();
    } else if (what == Prop::Color) {
      // A label with a colour of its own (the dialog's swatch) paints it.
      label->setAutoFillBackground(!control_.ParentColor());
      label->setAttribute(Qt::WA_TranslucentBackground, control_.ParentColor());
      // Translucency also switched the system background off: an opaque label needs it back.
      label->setAttribute(Qt::WA_NoSystemBackground, control_.ParentColor());
      QPalette pal = label->palette();
      pal.setColor(QPalette::Window, ToQColor(control_.Color()));
      label->setPalette(pal);
    }
  }
};

class ButtonPeer : public QtPeer {
 public:
  explicit ButtonPeer(TControl& c) : QtPeer(c, new QPushButton(ParentWidget(c))) {
    auto* b = static_cast<QPushButton*>(widget_.data());
    b->setAutoDefault(false);
    b->setDefault(false);
    QObject::connect(b, &QPushButton::clicked, [&c] { c.Click(); });
  }
  void ChangedSpecific(Prop what) override {
    if (what == Prop::Caption)
      static_cast<QPushButton*>(widget_.data())
          ->setText(QString::fromStdString(control_.Caption()));
  }
};

class CheckBoxPeer : public QtPeer {
 public:
  explicit CheckBoxPeer(TControl& c) : QtPeer(c, new QCheckBox(ParentWidget(c))) {
    auto* box = static_cast<QCheckBox*>(widget_.data());
    QObject::connect(box, &QCheckBox::clicked,
                     [&c](bool checked) { static_cast<TCheckBox&>(c).SetChecked(checked); });
  }
  void ChangedSpecific(Prop what) override {
    auto* box = static_cast<QCheckBox*>(widget_.data());
    if (what == Prop::Caption) box->setText(QString::fromStdString(control_.Caption()));
    if (what == Prop::Checked) box->setChecked(static_cast<TCheckBox&>(control_).Checked());
  }
};

class ComboBoxPeer : public QtPeer {
 public:
  explicit ComboBoxPeer(TControl& c) : QtPeer(c, new QComboBox(ParentWidget(c))) {
    auto* box = static_cast<QComboBox*>(widget_.data());
    box->setEditable(false);
    QObject::connect(box, &QComboBox::activated,
                     [&c](int index) { static_cast<TComboBox&>(c).UserSelect(index); });
  }
  void ChangedSpecific(Prop what) override {
    auto* box = static_cast<QComboBox*>(widget_.data());
    auto& combo = static_cast<TComboBox&>(control_);
    QSignalBlocker block(box);
    if (what == Prop::Items) {
      box->clear();
      for (const auto& item : combo.Items()) box->addItem(QString::fromStdString(item));
      box->setCurrentIndex(combo.ItemIndex());
    } else if (what == Prop::ItemIndex) {
      box->setCurrentIndex(combo.ItemIndex());
    } else if (what == Prop::DropDown) {
      box->setMaxVisibleItems(combo.DropDownCount());
      if (combo.DroppedWidth() > 0) box->view()->setMinimumWidth(combo.DroppedWidth());
    }
  }
};

class EditPeer : public QtPeer {
 public:
  explicit EditPeer(TControl& c) : QtPeer(c, new QLineEdit(ParentWidget(c))) {
    auto* edit = static_cast<QLineEdit*>(widget_.data());
    QObject::connect(edit, &QLineEdit::textEdited, [&c](const QString& text) {
      static_cast<TEdit&>(c).UserEdited(text.toStdString());
    });
  }
  void ChangedSpecific(Prop what) override {
    if (what != Prop::Text) return;
    auto* edit = static_cast<QLineEdit*>(widget_.data());
    const QString text = QString::fromStdString(static_cast<TEdit&>(control_).Text());
    // Also while the edit reports a paste: the box shows the line that the control keeps.
    if (edit->text() != text) edit->setText(text);
  }
};

// Width of the stand-in face in percent of its own (see QtFontOf).
constexpr int kStandInStretch = 88;

// Whether a face is installed, asked once per name: each question has fontconfig resolve the
// name's aliases, and asked for every control it took about a quarter of the start-up.
bool FaceInstalled(const QString& family) {
  static QHash<QString, bool> known;
  auto it = known.constFind(family);
  if (it == known.constEnd()) it = known.insert(family, QFontDatabase::hasFamily(family));
  return *it;
}

}  // namespace

QFont QtFontOf(const TFont& font) {
  QFont f;
  const QString designed = QString::fromStdString(font.Name);
  if (FaceInstalled(designed)) {
    f.setFamily(designed);
  } else {
    // The Japanese face we install stands in for the designed one. Its characters are a full
    // em wide where the designed face's average about 0.87 em, so it is drawn narrower to
    // keep the texts within the designed layout.
    f.setFamilies({QStringLiteral("IPAexGothic"), QStringLiteral("IPAPGothic")});
    f.setStretch(kStandInStretch);
  }
  f.setPixelSize(font.Height);
  f.setBold(font.Bold);
  return f;
}

QWidget* WidgetOf(const TControl& control) {
  if (QWidget* form = QtFormWidgetOf(control.Peer())) return form;
  if (auto* peer = dynamic_cast<QtPeer*>(control.Peer())) return peer->Widget();
  return nullptr;
}

std::unique_ptr<ControlPeer> CreateQtPeer(TControl& control) {
  switch (control.Kind()) {
    case ControlKind::Form:
      return CreateQtFormPeer(static_cast<TForm&>(control));
    case ControlKind::GroupBox:
      return std::make_unique<GroupBoxPeer>(control);
    case ControlKind::Label:
      return std::make_unique<LabelPeer>(control);
    case ControlKind::Button:
      return std::make_unique<ButtonPeer>(control);
    case ControlKind::CheckBox:
      return std::make_unique<CheckBoxPeer>(control);
    case ControlKind::ComboBox:
      return std::make_unique<ComboBoxPeer>(control);
    case ControlKind::Edit:
      return std::make_unique<EditPeer>(control);
  }
  return nullptr;
}

}  // namespace zk