// Standard controls with the extended controls and buttons: TLabel, TButton,
// TEdit, TMemo, TCheckBox, TRadioButton, TComboBox, TListBox, TGroupBox,
// TPanel, TBevel, TImage, TTimer, TBitBtn, TSpeedButton, TProgressBar,
// TTrackBar, TScrollBar and TShape with its brush and pen.
#include "ui/script/ScriptCustomFrm.h"
#include "ui/script/ScriptImport.h"

#include "script/ScriptError.h"
#include "ui/app/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

using namespace KtScript;

namespace KtScriptUi
{

TScriptObject* NewWidgetPart(QWidget* w); // ScriptImportControls.cpp

namespace
{

// Name of the dynamic property that marks a label as self-sizing. TPanel and TImage are QLabels as
// well, but their constructors don't set it, so FitToText leaves their size alone.
const char* const AutoSizeProperty = "ktAutoSize";

// Script authors expect a label to grow with its caption and its font;
// AutoSize is on until the script turns it off.
class TScriptLabel : public QLabel
{
public:
    TScriptLabel() { setProperty(AutoSizeProperty, true); }

protected:
    // The base class handles the event first, so the label already works with the new font when
    // FitToText asks for its size.
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            FitToText(this);
    }
};

} // namespace

// Fits a label to its text, and returns without effect for other widgets and for labels with
// AutoSize off. It lies outside the unnamed namespaces, so it can be called from other sources.
void FitToText(QWidget* w)
{
    auto* l = qobject_cast<QLabel*>(w);
    if (!l || !l->property(AutoSizeProperty).toBool())
        return;
    // With word wrap the width is the script's choice and just the height follows the text. The
    // height of one text line is the lower limit, so an empty label doesn't shrink to nothing.
    // Without wrap both sides come from the size hint.
    if (l->wordWrap())
        l->resize(l->width(), std::max(l->heightForWidth(l->width()), l->fontMetrics().height()));
    else
        l->resize(l->sizeHint());
    // Comes after the resize, so that the parent is realigned with the label's new size.
    Realign(l->parentWidget());
}

namespace
{

// A new control of class name over widget w, hidden until it has a parent,
// owned by the constructor's argument.
std::unique_ptr<TScriptObject> NewControl(TScriptCall& c, QWidget* w, const char* name)
{
    // An explicit hide() does more than leave the widget unshown: Qt then doesn't show it along
    // with its parent either, until something asks for it to be visible.
    w->hide();
    WatchKeysAndFocus(w);
    auto comp = std::make_unique<TScriptControl>(w, name);
    if (TScriptComponent* owner = ComponentArg(c, 0))
        comp->SetOwner(owner->Obj);
    return comp;
}

// Registers Create for a class whose widget comes from make, which runs anew for each object a
// script creates. The name is captured as a pointer, not copied, so it has to be a string literal
// or something else that lives as long as the registration.
template <class W> void Ctor(TScriptClass& cls, const char* name, std::function<W*()> make)
{
    cls.Constructor("constructor Create(AOwner: TComponent)",
        [name, make](TScriptCall& c) { return NewControl(c, make(), name); });
}

// Fires the event of the component behind obj, if it still has one.
void Fire(QObject* obj, const char* event)
{
    if (TScriptComponent* comp = TScriptComponent::Of(obj))
        comp->Fire(event);
}

// A button's click: the form gets the button's modal result first.
void ButtonClicked(QWidget* w)
{
    // The script's handler may free the button while OnClick runs. This pointer turns null in that
    // case and is checked before w is used again.
    QPointer<QWidget> alive(w);
    auto* ctl = dynamic_cast<TScriptControl*>(TScriptComponent::Of(w));
    if (!ctl)
        return;
    // Read before the event, because ctl may be gone once the handler returns. A button whose
    // result is mrNone leaves the form's own result untouched.
    const int64_t result = ctl->ModalResult;
    Fire(w, "OnClick");
    if (result != mrNone && alive)
        if (auto* form = qobject_cast<TScriptCustomForm*>(w->window()))
            form->SetModalResult(static_cast<int>(result));
}

// Adds a TStrings property on top of a read and a write function, so that TMemo, TComboBox and
// TListBox can share one kind of list object.
void Lines(TScriptClass& cls, const std::string& name, std::function<QStringList(QWidget*)> read,
    std::function<void(QWidget*, const QStringList&)> write)
{
    PartProp(cls, name, "TStrings", [read, write](TScriptComponent& comp) {
        // The script can keep the list object longer than the control. Holding a QPointer and
        // going through live() on each read or write turns that case into a script error instead
        // of a use of freed memory.
        QPointer<QWidget> w = qobject_cast<QWidget*>(comp.Obj.data());
        auto live = [w] {
            if (!w)
                ThrowError(TScriptErrorKind::NilObject, "Access to a freed object");
            return w.data();
        };
        return new TLinesObject(
            [read, live] { return read(live()); }, [write, live](const QStringList& l) { write(live(), l); });
    });
}

// Collects the texts of a list box or a combo box in display order. A widget of another kind gives
// an empty list, since neither cast succeeds.
QStringList ListItems(QWidget* w)
{
    QStringList out;
    if (auto* l = qobject_cast<QListWidget*>(w))
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
    return out;
}

// Replaces the whole content of a list box or combo box. Both lose their selection when cleared,
// so each branch settles the state afterwards in its own way.
void SetListItems(QWidget* w, const QStringList& items)
{
    if (auto* l = qobject_cast<QListWidget*>(w)) {
        const int row = l->currentRow();
        l->clear();
        l->addItems(items);
        // The row number is kept, not the text that was selected. With row 3 selected, a new list
        // of four items keeps row 3, while one of two items ends with no selection. A list that
        // had none stays at -1.
        l->setCurrentRow(row < l->count() ? row : -1);
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        const QString text = c->currentText();
        // Clearing and refilling changes the index and the edit text several times. The signals
        // are blocked so that the script doesn't get OnChange for these steps.
        const QSignalBlocker block(c);
        c->clear();
        c->addItems(items);
        // Qt selects the first item when items are added to an empty combo box. This undoes it,
        // and the text the user had typed is then put back if the box is editable.
        c->setCurrentIndex(-1);
        if (c->isEditable())
            c->setEditText(text);
    }
}

// ItemIndex for both list kinds. Whatever isn't a QListWidget is taken to be a QComboBox without a
// check, so this may be registered for classes built on those two widgets only.
void IndexProp(TScriptClass& cls)
{
    IntProp<QWidget>(
        cls, "ItemIndex",
        [](QWidget* w) -> int64_t {
            if (auto* l = qobject_cast<QListWidget*>(w))
                return l->currentRow();
            return qobject_cast<QComboBox*>(w)->currentIndex();
        },
        [](QWidget* w, int64_t v) {
            const int n = static_cast<int>(ListItems(w).size());
            // -1 is valid and clears the selection. With three items -1 to 2 are accepted, and 3
            // raises "List index out of bounds (3)". The test is made on the 64-bit value, before
            // the cast to int.
            if (v < -1 || v >= n)
                ThrowError(TScriptErrorKind::Range, "List index out of bounds (" + std::to_string(v) + ")");
            if (auto* l = qobject_cast<QListWidget*>(w))
                l->setCurrentRow(static_cast<int>(v));
            else
                qobject_cast<QComboBox*>(w)->setCurrentIndex(static_cast<int>(v));
        });
}

// The figure of a TShape.
class TShapeWidget : public QWidget
{
public:
    // Holds the ordinal of TShapeType, whose order is fixed in RegisterShape. paintEvent tests the
    // bare numbers, so a new or moved name there needs a change here.
    int Shape = 0; // stRectangle
    QColor Brush = Qt::white;
    QColor Pen = Qt::black;
    int PenWidth = 1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Brush);
        p.setPen(QPen(Pen, PenWidth));
        // Qt centres the outline on the path, so half of it would fall outside the widget. Moving
        // each side in by half the pen width keeps it visible: a 65 by 65 shape with a pen of 1 is
        // drawn from 0.5 to 64.5.
        QRectF r = QRectF(rect()).adjusted(PenWidth / 2.0, PenWidth / 2.0, -PenWidth / 2.0, -PenWidth / 2.0);
        if (Shape == 1 || Shape == 3 || Shape == 5) { // the square and circle forms
            // The largest square that fits, centred in the remaining area. An area of 100 by 60
            // gives a side of 60 and leaves 20 free on the left and on the right.
            const qreal s = std::min(r.width(), r.height());
            r = QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
        }
        // By now r is already square for the odd forms, so a circle is just an ellipse in a square
        // and a round square a round rectangle in one. Numbers not tested here are drawn as a
        // rectangle.
        if (Shape == 4 || Shape == 5)
            p.drawEllipse(r);
        else if (Shape == 2 || Shape == 3)
            p.drawRoundedRect(r, r.width() / 4, r.height() / 4);
        else
            p.drawRect(r);
    }
};

// The brush or the pen of a shape.
class TShapePart : public TScriptObject
{
public:
    TShapePart(TShapeWidget* w, bool brush)
        : W(w)
        , IsBrush(brush)
    {
    }
    // The part stores no colour or width itself; these live in the widget. The pointer is guarded
    // because a script may hold on to a brush or pen after its shape has been freed.
    QPointer<TShapeWidget> W;
    bool IsBrush;
    TShapeWidget& Shape() const
    {
        if (!W)
            ThrowError(TScriptErrorKind::NilObject, "Access to a freed object");
        return *W;
    }
};

// Gives the brush or pen a call was made on. It looks at c.Self directly, as a part is a plain
// script object and not a component with a widget behind it.
TShapePart& Part(TScriptCall& c)
{
    auto* p = dynamic_cast<TShapePart*>(c.Self);
    if (!p)
        ThrowError(TScriptErrorKind::TypeMismatch, "Invalid object for a brush or pen");
    return *p;
}

void RegisterShape(TScriptClassRegistry& classes, TScriptTypeRegistry& types)
{
    types.Enum(
        "TShapeType", { "stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse", "stCircle" });
    // Brush and pen differ here in nothing but which colour field they use, so one pair of
    // functions serves both classes and IsBrush picks the field at run time.
    for (const char* name : { "TBrush", "TPen" }) {
        TScriptClass& part = classes.Add(name, "TGraphicsObject");
        part.Property(
            "property Color: TColor",
            [](TScriptCall& c) {
                TShapePart& p = Part(c);
                c.Result = TValue::Int(FromQColor(p.IsBrush ? p.Shape().Brush : p.Shape().Pen));
            },
            [](TScriptCall& c) {
                TShapePart& p = Part(c);
                (p.IsBrush ? p.Shape().Brush : p.Shape().Pen) = ToQColor(c.Int(0), p.W);
                // The colour is a plain field of the widget, so Qt doesn't notice the change;
                // without update() the old colour would stay until the next repaint.
                p.Shape().update();
            });
    }
    // TPen must have been added by the loop above for this lookup to find it. Width belongs to the
    // pen alone.
    classes.FindMutable("TPen")->Property(
        "property Width: Integer", [](TScriptCall& c) { c.Result = TValue::Int(Part(c).Shape().PenWidth); },
        [](TScriptCall& c) {
            // Clamped as a 64-bit value before the cast, so a huge number becomes 100 and doesn't
            // wrap. 0 is kept, and Qt draws such a pen as a thin line one pixel wide.
            Part(c).Shape().PenWidth = static_cast<int>(std::clamp<int64_t>(c.Int(0), 0, 100));
            Part(c).Shape().update();
        });
    TScriptClass& shape = classes.Add("TShape", "TGraphicControl");
    Ctor<TShapeWidget>(shape, "TShape", [] {
        auto* w = new TShapeWidget;
        w->resize(65, 65);
        return w;
    });
    IntProp<TShapeWidget>(
        shape, "Shape", [](TShapeWidget* w) { return w->Shape; },
        [](TShapeWidget* w, int64_t v) {
            w->Shape = static_cast<int>(v);
            w->update();
        },
        "TShapeType");
    PartProp(shape, "Brush", "TBrush", [](TScriptComponent& comp) {
        // TShapeWidget has no Q_OBJECT macro, so qobject_cast can't name it. The static_cast
        // relies on the constructor above, which gives TShape objects this widget. The last
        // argument makes the part a brush; the pen below passes false.
        return new TShapePart(static_cast<TShapeWidget*>(qobject_cast<QWidget*>(comp.Obj.data())), true);
    });
    PartProp(shape, "Pen", "TPen", [](TScriptComponent& comp) {
        return new TShapePart(static_cast<TShapeWidget*>(qobject_cast<QWidget*>(comp.Obj.data())), false);
    });
}

// Registered on TButton alone; TBitBtn gets these members because it is added as a child class of
// TButton.
void ButtonProps(TScriptClass& cls)
{
    // Stored on the component, not the widget. ButtonClicked reads it there at each click.
    cls.Property(
        "property ModalResult: TModalResult",
        [](TScriptCall& c) { c.Result = TValue::Int(Control(c).ModalResult); },
        [](TScriptCall& c) { Control(c).ModalResult = c.Int(0); });
    // Kept as a dynamic property and not as Qt's own default flag, so setting it doesn't by itself
    // change how the QPushButton behaves. Cancel works in the same way.
    BoolProp<QPushButton>(
        cls, "Default", [](QPushButton* b) { return b->property("ktDefault").toBool(); },
        [](QPushButton* b, bool v) { b->setProperty("ktDefault", v); });
    BoolProp<QPushButton>(
        cls, "Cancel", [](QPushButton* b) { return b->property("ktCancel").toBool(); },
        [](QPushButton* b, bool v) { b->setProperty("ktCancel", v); });
    // Takes the same path as a mouse click, including the modal result, but calls it directly and
    // so doesn't depend on Qt's clicked signal.
    cls.Method("procedure Click", [](TScriptCall& c) { ButtonClicked(Control(c).W()); });
}

QPushButton* NewButton()
{
    auto* b = new QPushButton;
    b->resize(75, 25);
    // In a dialog Qt makes push buttons auto-default, and Enter would then press whichever one has
    // the focus.
    b->setAutoDefault(false);
    // The button is also the context object of the connection, so the connection ends with the
    // button and the captured pointer isn't used after that.
    QObject::connect(b, &QPushButton::clicked, b, [b] { ButtonClicked(b); });
    return b;
}

} // namespace

void RegisterStdCtrlsLibrary(TScriptClassRegistry& classes, TScriptTypeRegistry& types)
{
    // The position of each name is its value, and the getters and setters below compare with bare
    // numbers, such as 2 for csDropDownList or 3 for bvSpace. Names must not be reordered without
    // changing those.
    types.Enum("TComboBoxStyle",
        { "csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable" });
    types.Enum("TScrollBarKind", { "sbHorizontal", "sbVertical" });
    types.Enum("TTrackBarOrientation", { "trHorizontal", "trVertical" });
    types.Enum("TBevelCut", { "bvNone", "bvLowered", "bvRaised", "bvSpace" });
    types.Enum("TBevelShape",
        { "bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer" });
    types.Enum("TBevelStyle", { "bsLowered", "bsRaised" });
    types.Enum("TBitBtnKind",
        { "bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo", "bkClose", "bkAbort", "bkRetry",
            "bkIgnore", "bkAll" });

    TScriptClass& label = classes.Add("TLabel", "TGraphicControl");
    Ctor<QLabel>(label, "TLabel", [] {
        auto* l = new TScriptLabel;
        l->resize(65, 17);
        return l;
    });
    BoolProp<QLabel>(
        label, "WordWrap", [](QLabel* l) { return l->wordWrap(); },
        [](QLabel* l, bool v) {
            // The mode has to be set before fitting, as FitToText chooses between its two ways of
            // sizing by asking for the current wrap mode.
            l->setWordWrap(v);
            FitToText(l);
        });
    BoolProp<QLabel>(
        label, "AutoSize", [](QLabel* l) { return l->property(AutoSizeProperty).toBool(); },
        [](QLabel* l, bool v) {
            // Turning it on fits the label at once. Turning it off makes FitToText return early,
            // so the label keeps the size it has.
            l->setProperty(AutoSizeProperty, v);
            FitToText(l);
        });
    IntProp<QLabel>(
        label, "Alignment",
        [](QLabel* l) -> int64_t {
            // The numbers don't run from left to right: 1 is right and 2 is centre, with 0 for
            // left. The setter below uses the same mapping.
            return l->alignment() & Qt::AlignRight ? 1 : l->alignment() & Qt::AlignHCenter ? 2 : 0;
        },
        [](QLabel* l, int64_t v) {
            // setAlignment replaces the vertical part too, so AlignVCenter has to be given again
            // with each horizontal choice.
            l->setAlignment((v == 1          ? Qt::AlignRight
                                    : v == 2 ? Qt::AlignHCenter
                                             : Qt::AlignLeft)
                | Qt::AlignVCenter);
        },
        "TAlignment");

    TScriptClass& button = classes.Add("TButton", "TWinControl");
    Ctor<QPushButton>(button, "TButton", NewButton);
    ButtonProps(button);

    TScriptClass& bit = classes.Add("TBitBtn", "TButton");
    Ctor<QPushButton>(bit, "TBitBtn", NewButton);
    bit.Property(
        "property Kind: TBitBtnKind",
        [](TScriptCall& c) { c.Result = TValue::Int(Q<QPushButton>(c)->property("ktKind").toInt()); },
        [](TScriptCall& c) {
            // This table and the one below are indexed by the ordinal of TBitBtnKind and have to
            // stay in its order. Kind bkYes is 4, which gives the caption "&Yes" and the result
            // mrYes. Help and Close have mrNone, so they don't set a result on the form.
            static const char* const captions[] = { "", "OK", "Cancel", "Help", "&Yes", "&No", "&Close",
                "Abort", "&Retry", "&Ignore", "&All" };
            static const int64_t results[]
                = { mrNone, mrOk, mrCancel, mrNone, mrYes, mrNo, mrNone, mrAbort, mrRetry, mrIgnore, 8 };
            // Keeps the index inside the eleven entries of both tables, whatever number the script
            // passes: 42 becomes 10, which is bkAll.
            const int64_t k = std::clamp<int64_t>(c.Int(0), 0, 10);
            QPushButton* b = Q<QPushButton>(c);
            b->setProperty("ktKind", static_cast<int>(k));
            // bkCustom records the kind but leaves the caption and the modal result as the script
            // set them.
            if (k != 0) {
                b->setText(QString::fromLatin1(captions[k]));
                Control(c).ModalResult = results[k];
            }
        });

    TScriptClass& speed = classes.Add("TSpeedButton", "TGraphicControl");
    Ctor<QToolButton>(speed, "TSpeedButton", [] {
        auto* b = new QToolButton;
        b->resize(23, 22);
        // Fires OnClick directly and not through ButtonClicked, as this class has no ModalResult
        // property.
        QObject::connect(b, &QToolButton::clicked, b, [b] { Fire(b, "OnClick"); });
        return b;
    });
    BoolProp<QToolButton>(
        speed, "Down", [](QToolButton* b) { return b->isChecked(); },
        [](QToolButton* b, bool v) {
            // A tool button that isn't checkable can't be held down, so the first use of Down
            // makes it checkable, even when the value is False.
            b->setCheckable(true);
            b->setChecked(v);
        });
    BoolProp<QToolButton>(
        speed, "Flat", [](QToolButton* b) { return b->autoRaise(); },
        [](QToolButton* b, bool v) { b->setAutoRaise(v); });
    IntProp<QToolButton>(
        speed, "GroupIndex", [](QToolButton* b) { return b->property("ktGroup").toInt(); },
        [](QToolButton* b, int64_t v) {
            b->setProperty("ktGroup", static_cast<int>(v));
            // A group number other than 0 makes the button stay down when clicked; 0 turns it back
            // into a plain push button.
            b->setCheckable(v != 0);
        });

    TScriptClass& edit = classes.Add("TEdit", "TWinControl");
    Ctor<QLineEdit>(edit, "TEdit", [] {
        auto* e = new QLineEdit;
        e->resize(121, 23);
        // textChanged also follows a change made by the script, so assigning a different Text
        // fires OnChange just as typing does. A handler that changes Text is therefore entered
        // again.
        QObject::connect(e, &QLineEdit::textChanged, e, [e] { Fire(e, "OnChange"); });
        return e;
    });
    StrProp<QLineEdit>(
        edit, "Text", [](QLineEdit* e) { return e->text(); },
        [](QLineEdit* e, const QString& v) { e->setText(v); });
    BoolProp<QLineEdit>(
        edit, "ReadOnly", [](QLineEdit* e) { return e->isReadOnly(); },
        [](QLineEdit* e, bool v) { e->setReadOnly(v); });
    // 32767 is Qt's default limit and stands for "no limit", which scripts know as 0. Setting 0, a
    // negative number or 40000 stores 32767 and reads back as 0, while 10 is stored and read as
    // 10.
    IntProp<QLineEdit>(
        edit, "MaxLength", [](QLineEdit* e) { return e->maxLength() == 32767 ? 0 : e->maxLength(); },
        [](QLineEdit* e, int64_t v) { e->setMaxLength(v <= 0 || v > 32767 ? 32767 : static_cast<int>(v)); });
    edit.Property(
        "property PasswordChar: Char",
        [](TScriptCall& c) {
            // Qt hides the text with its own character, so just the on or off state is kept.
            // Setting '#' turns hiding on and reads back as '*'; the character 0 turns it off.
            c.Result = TValue::Char(Q<QLineEdit>(c)->echoMode() == QLineEdit::Password ? '*' : 0);
        },
        [](TScriptCall& c) {
            Q<QLineEdit>(c)->setEchoMode(c.Int(0) ? QLineEdit::Password : QLineEdit::Normal);
        });
    edit.Method("procedure SelectAll", [](TScriptCall& c) { Q<QLineEdit>(c)->selectAll(); });
    edit.Method("procedure Clear", [](TScriptCall& c) { Q<QLineEdit>(c)->clear(); });
    EventProp(edit, "OnChange");

    TScriptClass& memo = classes.Add("TMemo", "TWinControl");
    Ctor<QPlainTextEdit>(memo, "TMemo", [] {
        auto* m = new QPlainTextEdit;
        m->resize(185, 89);
        QObject::connect(m, &QPlainTextEdit::textChanged, m, [m] { Fire(m, "OnChange"); });
        return m;
    });
    StrProp<QPlainTextEdit>(
        memo, "Text", [](QPlainTextEdit* m) { return m->toPlainText(); },
        [](QPlainTextEdit* m, const QString& v) { m->setPlainText(v); });
    BoolProp<QPlainTextEdit>(
        memo, "ReadOnly", [](QPlainTextEdit* m) { return m->isReadOnly(); },
        [](QPlainTextEdit* m, bool v) { m->setReadOnly(v); });
    BoolProp<QPlainTextEdit>(
        memo, "WordWrap", [](QPlainTextEdit* m) { return m->lineWrapMode() != QPlainTextEdit::NoWrap; },
        [](QPlainTextEdit* m, bool v) {
            m->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        });
    Lines(
        memo, "Lines",
        [](QWidget* w) {
            const QString t = qobject_cast<QPlainTextEdit*>(w)->toPlainText();
            // Splitting an empty string gives a list with one empty string. The test makes an
            // empty memo report no lines instead of one.
            return t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
        },
        [](QWidget* w, const QStringList& l) {
            qobject_cast<QPlainTextEdit*>(w)->setPlainText(l.join(QLatin1Char('\n')));
        });
    memo.Method("procedure Clear", [](TScriptCall& c) { Q<QPlainTextEdit>(c)->clear(); });
    EventProp(memo, "OnChange");

    TScriptClass& check = classes.Add("TCheckBox", "TWinControl");
    Ctor<QCheckBox>(check, "TCheckBox", [] {
        auto* b = new QCheckBox;
        b->resize(97, 19);
        // toggled and not clicked, so OnClick fires when the state changes by any route, including
        // a script that sets Checked. Setting the value it already has fires nothing.
        QObject::connect(b, &QCheckBox::toggled, b, [b] { Fire(b, "OnClick"); });
        return b;
    });
    BoolProp<QCheckBox>(
        check, "Checked", [](QCheckBox* b) { return b->isChecked(); },
        [](QCheckBox* b, bool v) { b->setChecked(v); });

    TScriptClass& radio = classes.Add("TRadioButton", "TWinControl");
    Ctor<QRadioButton>(radio, "TRadioButton", [] {
        auto* b = new QRadioButton;
        b->resize(113, 19);
        // When one radio button is chosen, Qt also switches off the other one in the group and
        // that one emits toggled as well. Testing on gives OnClick to the chosen button and not to
        // the one that lost its mark.
        QObject::connect(b, &QRadioButton::toggled, b, [b](bool on) {
            if (on)
                Fire(b, "OnClick");
        });
        return b;
    });
    BoolProp<QRadioButton>(
        radio, "Checked", [](QRadioButton* b) { return b->isChecked(); },
        [](QRadioButton* b, bool v) { b->setChecked(v); });

    TScriptClass& combo = classes.Add("TComboBox", "TWinControl");
    Ctor<QComboBox>(combo, "TComboBox", [] {
        auto* b = new QComboBox;
        b->setEditable(true);
        b->resize(145, 23);
        // activated is emitted for a choice by the user and not for setCurrentIndex.
        QObject::connect(b, &QComboBox::activated, b, [b] { Fire(b, "OnChange"); });
        // This signal also follows text set by code, so the focus is used to tell typing from a
        // script that fills a box in the background.
        QObject::connect(b, &QComboBox::editTextChanged, b, [b] {
            if (b->hasFocus())
                Fire(b, "OnChange");
        });
        return b;
    });
    Lines(combo, "Items", ListItems, SetListItems);
    IndexProp(combo);
    StrProp<QComboBox>(
        combo, "Text", [](QComboBox* b) { return b->currentText(); },
        [](QComboBox* b, const QString& v) {
            // An editable box takes the text as it is. A drop-down list can show nothing but its
            // own items, so the matching one is selected; findText returns -1 if there is none,
            // which clears the selection.
            if (b->isEditable())
                b->setEditText(v);
            else
                b->setCurrentIndex(b->findText(v));
        });
    // The widget knows two states, editable or not. Each style other than 2 makes it editable and
    // reads back as 0, so csSimple comes back as csDropDown.
    IntProp<QComboBox>(
        combo, "Style", [](QComboBox* b) -> int64_t { return b->isEditable() ? 0 : 2; },
        [](QComboBox* b, int64_t v) { b->setEditable(v != 2); }, "TComboBoxStyle");
    combo.Method("procedure Clear", [](TScriptCall& c) { SetListItems(Q<QComboBox>(c), {}); });
    EventProp(combo, "OnChange");

    TScriptClass& list = classes.Add("TListBox", "TWinControl");
    Ctor<QListWidget>(list, "TListBox", [] {
        auto* l = new QListWidget;
        l->resize(121, 97);
        // Comes from the mouse alone: a script that sets ItemIndex doesn't fire OnClick.
        QObject::connect(l, &QListWidget::itemClicked, l, [l] { Fire(l, "OnClick"); });
        QObject::connect(l, &QListWidget::itemDoubleClicked, l, [l] { Fire(l, "OnDblClick"); });
        return l;
    });
    Lines(list, "Items", ListItems, SetListItems);
    IndexProp(list);
    list.Method("procedure Clear", [](TScriptCall& c) { SetListItems(Q<QListWidget>(c), {}); });
    EventProp(list, "OnDblClick");

    TScriptClass& group = classes.Add("TGroupBox", "TWinControl");
    Ctor<QGroupBox>(group, "TGroupBox", [] {
        auto* g = new QGroupBox;
        g->resize(185, 105);
        return g;
    });
    StrProp<QGroupBox>(
        group, "Caption", [](QGroupBox* g) { return g->title(); },
        [](QGroupBox* g, const QString& v) { g->setTitle(v); });

    TScriptClass& panel = classes.Add("TPanel", "TCustomControl");
    Ctor<QLabel>(panel, "TPanel", [] {
        // A label serves as the panel since it can draw both a frame and a centred caption. It is
        // a plain QLabel and not a TScriptLabel, so a font change doesn't resize it.
        auto* p = new QLabel;
        p->setAlignment(Qt::AlignCenter);
        p->setFrameStyle(QFrame::Panel | QFrame::Raised);
        p->resize(185, 41);
        return p;
    });
    IntProp<QLabel>(
        panel, "BevelOuter",
        [](QLabel* p) -> int64_t {
            return p->frameShape() == QFrame::NoFrame ? 0 : p->frameShadow() == QFrame::Sunken ? 1 : 2;
        },
        [](QLabel* p, int64_t v) {
            // bvNone and bvSpace both remove the frame, so 3 reads back as 0. The values 1 and 2
            // differ just in the shadow, sunken or raised.
            p->setFrameStyle(v == 0 || v == 3 ? QFrame::NoFrame
                                              : QFrame::Panel | (v == 1 ? QFrame::Sunken : QFrame::Raised));
        },
        "TBevelCut");

    TScriptClass& bevel = classes.Add("TBevel", "TGraphicControl");
    Ctor<QFrame>(bevel, "TBevel", [] {
        auto* f = new QFrame;
        f->setFrameStyle(QFrame::Box | QFrame::Sunken);
        f->resize(50, 50);
        return f;
    });
    IntProp<QFrame>(
        bevel, "Shape", [](QFrame* f) { return f->property("ktShape").toInt(); },
        [](QFrame* f, int64_t v) {
            // The script's value is stored beside the frame because several shapes share one Qt
            // form: bsTopLine and bsBottomLine both become HLine, so the frame alone couldn't tell
            // which was set.
            f->setProperty("ktShape", static_cast<int>(v));
            const QFrame::Shape s = v == 2 || v == 3 ? QFrame::HLine
                : v == 4 || v == 5                   ? QFrame::VLine
                : v == 6                             ? QFrame::NoFrame
                                                     : QFrame::Box;
            // setFrameShape leaves the shadow as it is, so changing Shape doesn't disturb the
            // Style property, which lives in the shadow.
            f->setFrameShape(s);
        },
        "TBevelShape");
    IntProp<QFrame>(
        bevel, "Style", [](QFrame* f) -> int64_t { return f->frameShadow() == QFrame::Raised ? 1 : 0; },
        [](QFrame* f, int64_t v) { f->setFrameShadow(v == 1 ? QFrame::Raised : QFrame::Sunken); },
        "TBevelStyle");

    TScriptClass& image = classes.Add("TImage", "TGraphicControl");
    Ctor<QLabel>(image, "TImage", [] {
        auto* l = new QLabel;
        l->resize(105, 105);
        return l;
    });
    PartProp(image, "Picture", "TPicture",
        [](TScriptComponent& comp) { return NewWidgetPart(qobject_cast<QWidget*>(comp.Obj.data())); });
    BoolProp<QLabel>(
        image, "Stretch", [](QLabel* l) { return l->hasScaledContents(); },
        [](QLabel* l, bool v) { l->setScaledContents(v); });
    // AlignCenter is made of two flags, horizontal and vertical. Both are compared, because a
    // label starts out centred vertically and a test for a nonzero result would report Center as
    // True from the start.
    BoolProp<QLabel>(
        image, "Center", [](QLabel* l) { return (l->alignment() & Qt::AlignCenter) == Qt::AlignCenter; },
        [](QLabel* l, bool v) { l->setAlignment(v ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop); });

    TScriptClass& timer = classes.Add("TTimer", "TComponent");
    // Doesn't use NewControl, since a QTimer is no widget and needs neither hiding nor key and
    // focus events. The timer runs from creation, with the first OnTimer after one second unless
    // the script changes that.
    timer.Constructor("constructor Create(AOwner: TComponent)", [](TScriptCall& c) {
        auto* t = new QTimer;
        t->setInterval(1000);
        QObject::connect(t, &QTimer::timeout, t, [t] { Fire(t, "OnTimer"); });
        t->start();
        auto comp = std::make_unique<TScriptComponent>(t, "TTimer");
        if (TScriptComponent* owner = ComponentArg(c, 0))
            comp->SetOwner(owner->Obj);
        return comp;
    });
    IntProp<QTimer>(
        timer, "Interval", [](QTimer* t) { return t->interval(); },
        [](QTimer* t, int64_t v) {
            // Remembered first, so that a new interval restarts a running timer but doesn't start
            // one that the script had switched off.
            const bool on = t->isActive();
            // The clamp is done in 64 bits, so large values end at the greatest int and negative
            // ones at 0. For 0 the timer must then be stopped, as Qt would fire it on each pass of
            // the event loop.
            t->setInterval(static_cast<int>(std::clamp<int64_t>(v, 0, INT32_MAX)));
            if (on && v > 0)
                t->start();
            else if (v <= 0)
                t->stop(); // an interval of 0 never fires
        });
    BoolProp<QTimer>(
        timer, "Enabled", [](QTimer* t) { return t->isActive(); },
        [](QTimer* t, bool v) {
            // Enabling with an interval of 0 is ignored for the same reason, and Enabled goes on
            // reading False. Setting True on a running timer starts its interval again from the
            // beginning.
            if (v && t->interval() > 0)
                t->start();
            else if (!v)
                t->stop();
        });
    EventProp(timer, "OnTimer");

    TScriptClass& progress = classes.Add("TProgressBar", "TWinControl");
    Ctor<QProgressBar>(progress, "TProgressBar", [] {
        auto* p = new QProgressBar;
        p->setRange(0, 100);
        // A new QProgressBar has no progress yet and reports a value below its minimum. Setting 0
        // makes Position read 0 from the start.
        p->setValue(0);
        p->setTextVisible(false);
        p->resize(150, 20);
        return p;
    });
    IntProp<QProgressBar>(
        progress, "Min", [](QProgressBar* p) { return p->minimum(); },
        [](QProgressBar* p, int64_t v) { p->setMinimum(static_cast<int>(v)); });
    IntProp<QProgressBar>(
        progress, "Max", [](QProgressBar* p) { return p->maximum(); },
        [](QProgressBar* p, int64_t v) { p->setMaximum(static_cast<int>(v)); });
    IntProp<QProgressBar>(
        progress, "Position", [](QProgressBar* p) { return p->value(); },
        [](QProgressBar* p, int64_t v) {
            // Qt ignores a value outside the range and would leave the bar where it was. Clamping
            // moves it to the nearest end instead: Position 150 with Max 100 fills the bar.
            p->setValue(static_cast<int>(std::clamp<int64_t>(v, p->minimum(), p->maximum())));
        });

    // Members common to TTrackBar and TScrollBar, written against QAbstractSlider, the Qt base of
    // both widgets. The registered functions capture nothing, so they don't depend on this local
    // lambda after the method returns.
    auto ranged = [](TScriptClass& cls) {
        IntProp<QAbstractSlider>(
            cls, "Min", [](QAbstractSlider* s) { return s->minimum(); },
            [](QAbstractSlider* s, int64_t v) { s->setMinimum(static_cast<int>(v)); });
        IntProp<QAbstractSlider>(
            cls, "Max", [](QAbstractSlider* s) { return s->maximum(); },
            [](QAbstractSlider* s, int64_t v) { s->setMaximum(static_cast<int>(v)); });
        // No clamp is needed here, unlike the progress bar, because QAbstractSlider limits the
        // value to its range itself.
        IntProp<QAbstractSlider>(
            cls, "Position", [](QAbstractSlider* s) { return s->value(); },
            [](QAbstractSlider* s, int64_t v) { s->setValue(static_cast<int>(v)); });
        EventProp(cls, "OnChange");
    };
    TScriptClass& track = classes.Add("TTrackBar", "TWinControl");
    Ctor<QSlider>(track, "TTrackBar", [] {
        auto* s = new QSlider(Qt::Horizontal);
        s->setRange(0, 10);
        s->setTickPosition(QSlider::TicksBelow);
        s->resize(150, 25);
        // Follows changes by the script as well as by the user. Narrowing the range counts too: at
        // position 8, setting Max to 5 moves the value to 5 and fires OnChange.
        QObject::connect(s, &QSlider::valueChanged, s, [s] { Fire(s, "OnChange"); });
        return s;
    });
    ranged(track);
    IntProp<QSlider>(
        track, "Frequency", [](QSlider* s) { return s->tickInterval(); },
        [](QSlider* s, int64_t v) { s->setTickInterval(static_cast<int>(v)); });
    // The comparison gives 0 or 1, which are the ordinals of trHorizontal and trVertical. Width
    // and height aren't swapped, so the script has to set a size that suits the new direction.
    IntProp<QSlider>(
        track, "Orientation", [](QSlider* s) -> int64_t { return s->orientation() == Qt::Vertical; },
        [](QSlider* s, int64_t v) { s->setOrientation(v ? Qt::Vertical : Qt::Horizontal); },
        "TTrackBarOrientation");

    TScriptClass& scroll = classes.Add("TScrollBar", "TWinControl");
    Ctor<QScrollBar>(scroll, "TScrollBar", [] {
        auto* s = new QScrollBar(Qt::Horizontal);
        s->setRange(0, 100);
        s->resize(121, 17);
        QObject::connect(s, &QScrollBar::valueChanged, s, [s] { Fire(s, "OnChange"); });
        return s;
    });
    ranged(scroll);
    IntProp<QScrollBar>(
        scroll, "Kind", [](QScrollBar* s) -> int64_t { return s->orientation() == Qt::Vertical; },
        [](QScrollBar* s, int64_t v) { s->setOrientation(v ? Qt::Vertical : Qt::Horizontal); },
        "TScrollBarKind");
    // LargeChange is the step for a click beside the handle, and SmallChange below the step for
    // the arrow buttons.
    IntProp<QScrollBar>(
        scroll, "LargeChange", [](QScrollBar* s) { return s->pageStep(); },
        [](QScrollBar* s, int64_t v) { s->setPageStep(static_cast<int>(v)); });
    IntProp<QScrollBar>(
        scroll, "SmallChange", [](QScrollBar* s) { return s->singleStep(); },
        [](QScrollBar* s, int64_t v) { s->setSingleStep(static_cast<int>(v)); });

    RegisterShape(classes, types);
}

} // namespace KtScriptUi
