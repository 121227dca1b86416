// Controls with graphics: TControl, TWinControl, TGraphicControl, TFont,
// TBrush, TPen, TPicture, the colours and the alignment of controls.
#include "ui/script/ScriptCustomFrm.h"
#include "ui/script/ScriptImport.h"

#include "script/ScriptError.h"
#include "ui/app/QtText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPalette>
#include <QPixmap>

using namespace KtScript;

namespace KtScriptUi
{

namespace
{
// A null widget gives false here, because qobject_cast passes null through.
bool IsForm(const QWidget* w)
{
    return qobject_cast<const TScriptCustomForm*>(w) != nullptr;
}
} // namespace

// ---------------------------------------------------------------- colours

namespace
{

// The system colours: $80000000 + the index of the element.
constexpr int64_t SysColor = 0x80000000LL;
// It lies below SysColor, so the range test in ToQColor does not catch it and it needs a
// comparison of its own.
constexpr int64_t clDefault = 0x20000000LL;

// Plain colours are stored with blue in the high byte and red in the low one: clRed is 0x0000FF
// and clBlue is 0xFF0000. ToQColor and FromQColor rely on that order.
const std::vector<std::pair<std::string, int64_t>>& ColorNames()
{
    // The table is built on the first call and kept, so the returned reference stays valid for the
    // life of the program.
    static const std::vector<std::pair<std::string, int64_t>> names = {
        { "clBlack", 0x000000 },
        { "clMaroon", 0x000080 },
        { "clGreen", 0x008000 },
        { "clOlive", 0x008080 },
        { "clNavy", 0x800000 },
        { "clPurple", 0x800080 },
        { "clTeal", 0x808000 },
        { "clGray", 0x808080 },
        { "clSilver", 0xC0C0C0 },
        { "clRed", 0x0000FF },
        { "clLime", 0x00FF00 },
        { "clYellow", 0x00FFFF },
        { "clBlue", 0xFF0000 },
        { "clFuchsia", 0xFF00FF },
        { "clAqua", 0xFFFF00 },
        { "clWhite", 0xFFFFFF },
        { "clLtGray", 0xC0C0C0 },
        { "clDkGray", 0x808080 },
        { "clMoneyGreen", 0xC0DCC0 },
        { "clSkyBlue", 0xF0CAA6 },
        { "clCream", 0xF0FBFF },
        { "clMedGray", 0xA4A0A0 },
        { "clNone", 0x1FFFFFFF },
        { "clDefault", clDefault },
        { "clScrollBar", SysColor + 0 },
        { "clBackground", SysColor + 1 },
        { "clActiveCaption", SysColor + 2 },
        { "clInactiveCaption", SysColor + 3 },
        { "clMenu", SysColor + 4 },
        { "clWindow", SysColor + 5 },
        { "clWindowFrame", SysColor + 6 },
        { "clMenuText", SysColor + 7 },
        { "clWindowText", SysColor + 8 },
        { "clCaptionText", SysColor + 9 },
        { "clActiveBorder", SysColor + 10 },
        { "clInactiveBorder", SysColor + 11 },
        { "clAppWorkSpace", SysColor + 12 },
        { "clHighlight", SysColor + 13 },
        { "clHighlightText", SysColor + 14 },
        { "clBtnFace", SysColor + 15 },
        { "clBtnShadow", SysColor + 16 },
        { "clGrayText", SysColor + 17 },
        { "clBtnText", SysColor + 18 },
        { "clInactiveCaptionText", SysColor + 19 },
        { "clBtnHighlight", SysColor + 20 },
        { "cl3DDkShadow", SysColor + 21 },
        { "cl3DLight", SysColor + 22 },
        { "clInfoText", SysColor + 23 },
        { "clInfoBk", SysColor + 24 },
    };
    return names;
}

} // namespace

// Turns a script colour into a Qt one. System colours are looked up in the palette of w, or in the
// default palette when w is null. Anything else is split into bytes.
QColor ToQColor(int64_t color, const QWidget* w)
{
    if (color >= SysColor || color == clDefault) {
        const QPalette p = w ? w->palette() : QPalette();
        // The offset from SysColor is the element's index, and clDefault is treated as index 15,
        // the button face. Example: 0x80000005 gives 5 and so the Base colour.
        switch (color == clDefault ? 15 : color - SysColor) {
        case 5:
            return p.color(QPalette::Base);
        case 7:
        case 8:
        case 18:
            return p.color(QPalette::Text);
        case 13:
            return p.color(QPalette::Highlight);
        case 14:
            return p.color(QPalette::HighlightedText);
        case 16:
        case 21:
            return p.color(QPalette::Dark);
        case 17:
            return p.color(QPalette::PlaceholderText);
        case 20:
        case 22:
            return p.color(QPalette::Light);
        case 23:
            return p.color(QPalette::ToolTipText);
        case 24:
            return p.color(QPalette::ToolTipBase);
        // Index 15 and the elements without a case of their own end up here and share the button
        // colour.
        default:
            return p.color(QPalette::Button);
        }
    }
    // Red is the lowest byte. Example: clSkyBlue, 0xF0CAA6, becomes red 0xA6, green 0xCA and blue
    // 0xF0.
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
        static_cast<int>((color >> 16) & 0xFF));
}

// The reverse of the plain branch of ToQColor. Alpha is dropped, and the result is a plain RGB
// number even if the colour came from a system colour.
int64_t FromQColor(const QColor& c)
{
    return c.red() | (c.green() << 8) | (static_cast<int64_t>(c.blue()) << 16);
}

void TScriptControl::ApplyColor()
{
    QWidget* w = W();
    // A negative Color means that none was set, so the widget keeps the palette it has.
    if (!w || Color < 0)
        return;
    // Working on a copy of the current palette keeps the other roles, such as the text colours set
    // through Font.Color.
    QPalette p = w->palette();
    const QColor c = ToQColor(Color, w);
    // Widgets paint their background from different roles: plain ones from Window, input fields
    // from Base and buttons from Button. Setting all three lets one method serve them all.
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Button, c);
    w->setPalette(p);
    // Without this a plain child widget would not fill its background, and the Window colour would
    // not show.
    w->setAutoFillBackground(true);
}

// ---------------------------------------------------------------- alignment

namespace
{

// The values must stay in the order of the names registered for TAlign, since scripts store the
// ordinal in Align and Realign switches on it.
enum : int64_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
// Bit positions within Anchors, in the order of the names registered for TAnchorKind. Left and top
// together are therefore 1 | 2 = 3.
enum : int { akLeft, akTop, akRight, akBottom };

// Lays out a container's aligned and anchored children when it resizes.
class TAlignFilter : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            if (auto* w = qobject_cast<QWidget*>(watched))
                Realign(w);
        // The event is only observed; the container still has to handle its own resize.
        return false;
    }
    // One filter serves all containers. It holds no state, so sharing it costs nothing.
    static TAlignFilter& Instance()
    {
        static TAlignFilter f;
        return f;
    }
};

void Watch(QWidget* container)
{
    // The dynamic property marks containers that already have the filter, so RememberGaps can call
    // this after each change of geometry.
    if (container && !container->property("ktAligned").toBool()) {
        container->setProperty("ktAligned", true);
        container->installEventFilter(&TAlignFilter::Instance());
    }
}

} // namespace

namespace
{
// A control changed its size: its own children and its siblings follow.
void Resized(QWidget* w)
{
    // The controls of a form sit on its client area, not on the form itself, so that is the
    // container to lay out.
    if (auto* form = qobject_cast<TScriptCustomForm*>(w))
        Realign(form->Client());
    else
        Realign(w);
    // A top-level window has no parent here; Realign ignores null.
    Realign(w->parentWidget());
}
} // namespace

// Records how far the control is from the right and bottom edges of its parent, for Realign to
// restore later. It must run after a script moves or sizes the control, or the next Realign would
// apply the old distances.
void TScriptControl::RememberGaps()
{
    QWidget* w = W();
    if (!w || !w->parentWidget())
        return;
    const QSize s = w->parentWidget()->size();
    // QRect::right() is the last column inside the rectangle, hence the - 1. Example: in a parent
    // 300 wide, a control at 200 with width 80 has right() 279 and a gap of 20.
    RightGap = s.width() - w->geometry().right() - 1;
    BottomGap = s.height() - w->geometry().bottom() - 1;
    Watch(w->parentWidget());
}

// Aligned children cut strips off the free rectangle one after another, and alClient children get
// what is left. Example: in 200 x 100, an alTop child 20 high and then an alLeft child 50 wide
// leave 150 x 80 at (50, 20).
void Realign(QWidget* container)
{
    if (!container)
        return;
    // If the container is a form's client area, the form arranges itself first, because the free
    // rectangle is read from the container afterwards.
    if (auto* form = qobject_cast<TScriptCustomForm*>(container->parentWidget());
        form && form->Client() == container)
        form->Arrange();
    QRect free = container->contentsRect();
    std::vector<TScriptControl*> clients;
    // The order of children() decides who takes an edge first: of two alTop controls, the earlier
    // one is on top.
    for (QObject* o : container->children()) {
        auto* ctl = dynamic_cast<TScriptControl*>(TScriptComponent::Of(o));
        QWidget* w = ctl ? ctl->W() : nullptr;
        // Children without a script control behind them keep their place, and so do forms.
        if (!w || IsForm(w))
            continue;
        switch (ctl->Align) {
        case alTop:
            // The control spans the free width but keeps its own height. The strip it covers is
            // then taken from the free rectangle.
            w->setGeometry(free.left(), free.top(), free.width(), w->height());
            free.setTop(free.top() + w->height());
            break;
        case alBottom:
            // bottom() is the last row inside, hence the + 1. With rows 0 to 99 free and a height
            // of 30, the control starts at row 70 and the free area then ends at 69.
            w->setGeometry(free.left(), free.bottom() - w->height() + 1, free.width(), w->height());
            free.setBottom(free.bottom() - w->height());
            break;
        case alLeft:
            w->setGeometry(free.left(), free.top(), w->width(), free.height());
            free.setLeft(free.left() + w->width());
            break;
        case alRight:
            w->setGeometry(free.right() - w->width() + 1, free.top(), w->width(), free.height());
            free.setRight(free.right() - w->width());
            break;
        case alClient:
            // These wait until the edges are taken, so their place among the children does not
            // matter.
            clients.push_back(ctl);
            break;
        // Here alNone and alCustom are placed by their anchors. Such controls take nothing from
        // the free rectangle.
        default: {
            const bool l = ctl->Anchors >> akLeft & 1, r = ctl->Anchors >> akRight & 1;
            const bool t = ctl->Anchors >> akTop & 1, b = ctl->Anchors >> akBottom & 1;
            QRect g = w->geometry();
            // The full size is used and not the free rectangle, because RememberGaps measured the
            // gaps against the full size of the parent.
            const QSize s = container->size();
            // Anchored on both sides the control stretches, on the right alone it moves. With a
            // gap of 20 and a parent grown from 300 to 400, a control at 200 with width 80 becomes
            // 180 wide, or moves to 300. With neither branch taken the left edge stays.
            if (r && l)
                g.setRight(s.width() - ctl->RightGap - 1);
            else if (r)
                g.moveRight(s.width() - ctl->RightGap - 1);
            if (b && t)
                g.setBottom(s.height() - ctl->BottomGap - 1);
            else if (b)
                g.moveBottom(s.height() - ctl->BottomGap - 1);
            if (g != w->geometry())
                w->setGeometry(g);
        }
        }
    }
    // Several alClient controls all get the same rectangle and so lie on top of each other.
    for (TScriptControl* ctl : clients)
        ctl->W()->setGeometry(free);
}

// ---------------------------------------------------------------- graphics

namespace
{

// A font, brush or pen of a control: reads and writes go to the control.
class TFontObject : public TScriptObject
{
public:
    explicit TFontObject(QWidget* w)
        : W(w)
    {
    }
    // A script may hold on to the font after the control is gone. QPointer turns null when the
    // widget is destroyed, so Widget() can raise a script error instead of touching freed memory.
    QPointer<QWidget> W;
    QWidget& Widget() const
    {
        if (!W)
            ThrowError(TScriptErrorKind::NilObject, "Access to a freed object");
        return *W;
    }
};

TFontObject& Font(TScriptCall& c)
{
    // The cast also gives null for a missing Self, so both cases end in the same script error.
    auto* f = dynamic_cast<TFontObject*>(c.Self);
    if (!f)
        ThrowError(TScriptErrorKind::TypeMismatch, "Invalid object for a font method");
    return *f;
}

// Changes one attribute and keeps the others: the font is copied, changed and set back. The
// callback runs before this returns, so callers may capture the call by reference.
void SetFont(TScriptCall& c, const std::function<void(QFont&)>& change)
{
    QWidget& w = Font(c).Widget();
    QFont f = w.font();
    change(f);
    w.setFont(f);
}

// Bit positions in a TFontStyles value, in the order of the names registered for TFontStyle.
enum : int { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// Element n of the set is bit n of the first word. Bold and underline, elements 0 and 2, give 5.
TValue SetOf(uint64_t bits)
{
    auto* h = new TSetHeap;
    h->Bits[0] = bits;
    return TValue::Heap(TVKind::Set, h);
}

// A value that is not a set, or a set without a heap part, counts as the empty set.
uint64_t BitsOf(const TValue& v)
{
    return v.K == TVKind::Set && v.u.H ? v.SetH()->Bits[0] : 0;
}

void RegisterGraphics(TScriptClassRegistry& classes, TScriptTypeRegistry& types)
{
    // The alias, the enumeration and the base class are each registered before the declarations
    // that refer to them by name.
    types.Alias("TColor", "Integer");
    for (const auto& c : ColorNames())
        types.Const(c.first, "TColor", TValue::Int(c.second));
    types.Enum("TFontStyle", { "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut" });
    types.Set("TFontStyles", "TFontStyle");

    classes.Add("TGraphicsObject", "TPersistent");
    TScriptClass& font = classes.Add("TFont", "TGraphicsObject");
    font.Property(
        "property Name: string",
        [](TScriptCall& c) { c.Result = TValue::Str(ToStd(Font(c).Widget().font().family())); },
        [](TScriptCall& c) { SetFont(c, [&c](QFont& f) { f.setFamily(Utf8(c.Str(0))); }); });
    font.Property(
        "property Size: Integer",
        [](TScriptCall& c) { c.Result = TValue::Int(Font(c).Widget().font().pointSize()); },
        [](TScriptCall& c) {
            const int64_t n = c.Int(0);
            // Zero and negative sizes are ignored, since Qt accepts only positive point sizes.
            // Larger ones are capped at 500.
            if (n > 0)
                SetFont(c, [n](QFont& f) { f.setPointSize(static_cast<int>(std::min<int64_t>(n, 500))); });
        });
    font.Property(
        "property Color: TColor",
        [](TScriptCall& c) {
            QWidget& w = Font(c).Widget();
            // The role differs between kinds of widget, so the widget is asked which one it uses
            // for its foreground.
            c.Result = TValue::Int(FromQColor(w.palette().color(w.foregroundRole())));
        },
        [](TScriptCall& c) {
            QWidget& w = Font(c).Widget();
            QPalette p = w.palette();
            // A system colour is resolved now, against this widget's palette, so reading the
            // property later gives plain RGB.
            const QColor col = ToQColor(c.Int(0), &w);
            // Labels draw with WindowText, input fields with Text and buttons with ButtonText, so
            // all three are set.
            p.setColor(QPalette::WindowText, col);
            p.setColor(QPalette::Text, col);
            p.setColor(QPalette::ButtonText, col);
            w.setPalette(p);
        });
    font.Property(
        "property Style: TFontStyles",
        [](TScriptCall& c) {
            const QFont f = Font(c).Widget().font();
            c.Result = SetOf(uint64_t(f.bold()) << fsBold | uint64_t(f.italic()) << fsItalic
                | uint64_t(f.underline()) << fsUnderline | uint64_t(f.strikeOut()) << fsStrikeOut);
        },
        [](TScriptCall& c) {
            const uint64_t b = BitsOf(c.Arg(0));
            // The set replaces the whole style: a flag missing from it is switched off.
            SetFont(c, [b](QFont& f) {
                f.setBold(b >> fsBold & 1);
                f.setItalic(b >> fsItalic & 1);
                f.setUnderline(b >> fsUnderline & 1);
                f.setStrikeOut(b >> fsStrikeOut & 1);
            });
        });
}

// ---------------------------------------------------------------- controls

QWidget* ParentClient(TScriptComponent* parent)
{
    // Nil is a legal parent and means that the control is to be detached.
    if (!parent)
        return nullptr;
    auto* ctl = dynamic_cast<TScriptControl*>(parent);
    if (!ctl || !ctl->Client())
        ThrowError(TScriptErrorKind::TypeMismatch, "The parent must be a windowed control");
    return ctl->Client();
}

// Moves a control to another parent while keeping its position, size and wanted visibility. All
// checks come before the first change, so a refused parent leaves the control as it was.
void SetParent(TScriptControl& ctl, TScriptComponent* parent)
{
    QWidget* w = ctl.W();
    QWidget* client = ParentClient(parent);
    // Walking up from the new parent finds the control itself and anything inside it. Either would
    // make the widget tree a loop.
    for (QWidget* p = client; p; p = p->parentWidget())
        if (p == w)
            ThrowError(TScriptErrorKind::Exception, "A control cannot have itself as parent");
    if (IsForm(w) && client)
        ThrowError(TScriptErrorKind::Exception, "A form cannot be placed on a control");
    // Only a form with a nil parent gets here, and for it there is nothing to do.
    if (IsForm(w))
        return;
    // QWidget::setParent moves the widget to (0, 0) and hides it, so the geometry is saved here
    // and restored below.
    const QRect g = w->geometry();
    w->setParent(client);
    w->setGeometry(g);
    // A detached control stays hidden; shown without a parent, it would become a window of its
    // own.
    if (client) {
        Watch(client);
        w->setVisible(ctl.Visible);
        // The gaps must be measured against the new parent before Realign uses them, or the
        // distances from the old parent would place the control.
        ctl.RememberGaps();
        Realign(client);
    }
}

} // namespace

namespace
{

// Bit positions for ShiftOf; they match the first three names of TShiftStateEnum.
enum : int { ssShift, ssAlt, ssCtrl };

// The virtual-key code scripts know for a key (VK_RETURN = 13, 'A' = 65, ...),
// or 0 for a key without one.
int64_t VirtualKey(const QKeyEvent& e)
{
    const int k = e.key();
    if ((k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z))
        return k; // the same codes as ASCII
    // The function keys follow each other in both numberings, so F5 gives 0x70 + 4 = 0x74.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return 0x70 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own. Scripts see the code of Tab, with ssShift in the
    // shift state.
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

// Only Shift, Alt and Ctrl are passed on. Shift and Ctrl together give 1 | 4 = 5.
TValue ShiftOf(Qt::KeyboardModifiers m)
{
    return SetOf((m & Qt::ShiftModifier ? uint64_t(1) << ssShift : 0)
        | (m & Qt::AltModifier ? uint64_t(1) << ssAlt : 0)
        | (m & Qt::ControlModifier ? uint64_t(1) << ssCtrl : 0));
}

// Turns Qt's key and focus events into script events before the widget sees them, so a handler can
// change or swallow a key. One instance serves all watched widgets, and its fields describe the
// key event being handled.
class TKeyFocusFilter : public QObject
{
public:
    static TKeyFocusFilter& Instance()
    {
        static TKeyFocusFilter f;
        return f;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        // The key sent again by Key() has been through the handlers already. Without this test
        // they would run a second time for it.
        if (!w || FReplaying)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return Key(w, static_cast<QKeyEvent*>(event));
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            // Only a move of the focus within the window: not the window
            // losing or gaining the activation, nor a menu opening.
            const Qt::FocusReason r = static_cast<QFocusEvent*>(event)->reason();
            if (r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason)
                return false;
            if (TScriptComponent* c = TScriptComponent::Of(w))
                c->Fire(event->type() == QEvent::FocusIn ? "OnEnter" : "OnExit");
            return false;
        }
        default:
            return false;
        }
    }

private:
    // True only while a replaced key is being delivered.
    bool FReplaying = false;
    // The key event passed on last and the widget it was for.
    const QEvent* FLast = nullptr;
    // Compared along with the address, because a later event may be created at the same address.
    // The stored pointer itself is only compared and not read through.
    ulong FLastTime = 0;
    QPointer<QWidget> FLastTarget;

    // Offers a key to the form, if it previews keys, and then to the control: first as OnKeyDown
    // or OnKeyUp, then, for a typed character, as OnKeyPress. True means that the widget does not
    // get the original event.
    bool Key(QWidget* w, QKeyEvent* e)
    {
        // A key the control does not take travels on to its parents (the
        // form among them): the handlers ran for the control it was for.
        if (e == FLast && e->timestamp() == FLastTime && FLastTarget && FLastTarget != w
            && w->isAncestorOf(FLastTarget))
            return false;
        FLast = e;
        FLastTime = e->timestamp();
        FLastTarget = w;
        // A handler may destroy the control, for example by freeing its form, so this is checked
        // after each handler before w is used again.
        QPointer<QWidget> alive(w);
        std::vector<QPointer<QObject>> order;
        auto* form = qobject_cast<TScriptCustomForm*>(w->window());
        // The form comes first so that it can swallow a key before the control's handlers see it.
        // When the form itself has the key, it is listed only once.
        if (form && form != w && form->KeyPreview)
            order.emplace_back(form);
        order.emplace_back(w);
        const bool press = e->type() == QEvent::KeyPress;
        int64_t key = VirtualKey(*e);
        // Keys without a virtual-key code skip OnKeyDown and OnKeyUp but can still reach
        // OnKeyPress through their text.
        if (key != 0) {
            for (const QPointer<QObject>& o : order) {
                TScriptComponent* c = TScriptComponent::Of(o.data());
                if (!c || !c->HasHandler(press ? "OnKeyDown" : "OnKeyUp"))
                    continue;
                std::vector<TValue> args { TValue::Int(key), ShiftOf(e->modifiers()) };
                c->Fire(press ? "OnKeyDown" : "OnKeyUp", args);
                // Key is a var parameter, so the handler's value is read back. Zero swallows the
                // key; another code is seen by the next handler in the order but does not change
                // what the widget receives.
                key = args[0].AsInt();
                if (key == 0 || !alive)
                    return true;
            }
        }
        // Only a press that yields exactly one UTF-16 unit counts as a typed character. Arrow keys
        // have no text and go straight to the widget.
        if (!press || e->text().size() != 1)
            return false;
        // Characters are 8-bit in scripts: one beyond Latin-1 is offered as
        // '?' and typed as it was unless the handler changes or swallows it.
        const char16_t typed = e->text().at(0).unicode();
        const int64_t offered = typed <= 0xFF ? typed : '?';
        int64_t ch = offered;
        for (const QPointer<QObject>& o : order) {
            TScriptComponent* c = TScriptComponent::Of(o.data());
            if (!c || !c->HasHandler("OnKeyPress"))
                continue;
            std::vector<TValue> args { TValue::Char(ch) };
            c->Fire("OnKeyPress", args);
            // The next handler gets the character as changed by this one, cut to 8 bits. Character
            // 0 swallows the key.
            ch = args[0].AsInt() & 0xFF;
            if (ch == 0 || !alive)
                return true;
        }
        // Nothing was changed, so the original event goes on. This is how a euro sign, offered as
        // '?', is still typed as a euro sign.
        if (ch == offered)
            return false;
        const QString text(QChar(static_cast<char16_t>(ch)));
        // An event cannot be altered in place, so a new one carries the changed character. If a
        // handler turns 'a' into 'A', the widget gets a press with the text "A" and the same
        // modifiers.
        QKeyEvent replaced(QEvent::KeyPress, QKeySequence(text)[0].key(), e->modifiers(), text);
        FReplaying = true;
        // sendEvent returns only after delivery, so the flag covers the replayed key and its
        // travel to the parents.
        QCoreApplication::sendEvent(w, &replaced);
        FReplaying = false;
        // The original must be stopped, or both characters would be typed.
        return true;
    }
};

} // namespace

void WatchKeysAndFocus(QWidget* w)
{
    // Key and focus events reach scripts only for widgets passed to this function.
    if (w)
        w->installEventFilter(&TKeyFocusFilter::Instance());
}

void RegisterControlsLibrary(TScriptClassRegistry& classes, TScriptTypeRegistry& types)
{
    // This comes first because TControl below uses TColor and TFont.
    RegisterGraphics(classes, types);
    // The order must match the al constants above, because scripts and Realign exchange ordinals.
    types.Enum("TAlign", { "alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom" });
    types.Enum("TAnchorKind", { "akLeft", "akTop", "akRight", "akBottom" });
    types.Set("TAnchors", "TAnchorKind");
    types.Enum("TAlignment", { "taLeftJustify", "taRightJustify", "taCenter" });
    types.Event("TKeyPressEvent", "(Sender: TObject; var Key: Char)");
    types.Enum(
        "TShiftStateEnum", { "ssShift", "ssAlt", "ssCtrl", "ssLeft", "ssRight", "ssMiddle", "ssDouble" });
    types.Set("TShiftState", "TShiftStateEnum");
    types.Event("TKeyEvent", "(Sender: TObject; var Key: Word; Shift: TShiftState)");
    // The codes agree with those VirtualKey returns; VK_MENU is Alt, VK_PRIOR and VK_NEXT are Page
    // Up and Page Down. Letters and digits need no name, as their code is the character's.
    for (const auto& vk :
        std::vector<std::pair<const char*, int64_t>> { { "VK_BACK", 8 }, { "VK_TAB", 9 }, { "VK_RETURN", 13 },
            { "VK_SHIFT", 16 }, { "VK_CONTROL", 17 }, { "VK_MENU", 18 }, { "VK_ESCAPE", 27 },
            { "VK_SPACE", 32 }, { "VK_PRIOR", 33 }, { "VK_NEXT", 34 }, { "VK_END", 35 }, { "VK_HOME", 36 },
            { "VK_LEFT", 37 }, { "VK_UP", 38 }, { "VK_RIGHT", 39 }, { "VK_DOWN", 40 }, { "VK_INSERT", 45 },
            { "VK_DELETE", 46 }, { "VK_F1", 0x70 }, { "VK_F2", 0x71 }, { "VK_F3", 0x72 }, { "VK_F4", 0x73 },
            { "VK_F5", 0x74 }, { "VK_F6", 0x75 }, { "VK_F7", 0x76 }, { "VK_F8", 0x77 }, { "VK_F9", 0x78 },
            { "VK_F10", 0x79 }, { "VK_F11", 0x7A }, { "VK_F12", 0x7B } })
        types.Const(vk.first, "Word", TValue::Int(vk.second));

    TScriptClass& tc = classes.Add("TControl", "TComponent");
    // Registers one of the four position and size properties. The index is captured by value
    // because the accessors are called long after this function has returned.
    auto geometry = [&tc](const char* name, int which) {
        tc.Property(
            std::string("property ") + name + ": Integer",
            [which](TScriptCall& c) {
                QWidget* w = Control(c).W();
                // For a window, pos() includes the frame while geometry() does not. Left and Top
                // therefore describe the framed window, Width and Height the area inside the
                // frame.
                const QRect g = IsForm(w) ? QRect(w->pos(), w->size()) : w->geometry();
                c.Result = TValue::Int(which == 0 ? g.x()
                        : which == 1              ? g.y()
                        : which == 2              ? g.width()
                                                  : g.height());
            },
            [which](TScriptCall& c) {
                TScriptControl& ctl = Control(c);
                QWidget* w = ctl.W();
                // The clamp comes before the cast, so a huge script integer cannot wrap around.
                // Negative widths and heights become 0 below.
                const int v = static_cast<int>(std::clamp<int64_t>(c.Int(0), -30000, 30000));
                if (which == 0)
                    w->move(v, IsForm(w) ? w->pos().y() : w->y());
                else if (which == 1)
                    w->move(IsForm(w) ? w->pos().x() : w->x(), v);
                else if (which == 2)
                    w->resize(std::max(v, 0), w->height());
                else
                    w->resize(w->width(), std::max(v, 0));
                // The new gaps must be known before Resized lays out the parent, or a
                // right-anchored control would jump back. Alignment still wins: an alTop control
                // is put back at the free left edge whatever Left is set to.
                ctl.RememberGaps();
                Resized(w);
            });
    };
    geometry("Left", 0);
    geometry("Top", 1);
    geometry("Width", 2);
    geometry("Height", 3);
    IntProp<QWidget>(
        tc, "ClientWidth",
        [](QWidget* w) {
            auto* f = qobject_cast<TScriptCustomForm*>(w);
            // A form answers with its client area, any other control with its contents rectangle.
            return f ? f->Client()->width() : w->contentsRect().width();
        },
        [](QWidget* w, int64_t v) {
            auto* f = qobject_cast<TScriptCustomForm*>(w);
            // For a form, the part of the window outside the client area is added. With a window
            // 400 wide and a client area of 390, setting 500 gives a window of 510.
            w->resize(static_cast<int>(std::clamp<int64_t>(v, 0, 30000))
                    + (f ? w->width() - f->Client()->width() : 0),
                w->height());
            Resized(w);
        });
    IntProp<QWidget>(
        tc, "ClientHeight",
        [](QWidget* w) {
            auto* f = qobject_cast<TScriptCustomForm*>(w);
            return f ? f->Client()->height() : w->contentsRect().height();
        },
        [](QWidget* w, int64_t v) {
            auto* f = qobject_cast<TScriptCustomForm*>(w);
            // The same sum for the height: a window 300 high with a client area of 280 becomes 220
            // when 200 is asked for.
            w->resize(w->width(),
                static_cast<int>(std::clamp<int64_t>(v, 0, 30000))
                    + (f ? w->height() - f->Client()->height() : 0));
            Resized(w);
        });
    tc.Method("procedure SetBounds(ALeft, ATop, AWidth, AHeight: Integer)", [](TScriptCall& c) {
        TScriptControl& ctl = Control(c);
        auto clip = [&c](int i) { return static_cast<int>(std::clamp<int64_t>(c.Int(i), -30000, 30000)); };
        // All four values are applied before the gaps are taken and the layout runs, so the parent
        // is laid out once and not after each value.
        ctl.W()->move(clip(0), clip(1));
        ctl.W()->resize(std::max(clip(2), 0), std::max(clip(3), 0));
        ctl.RememberGaps();
        Resized(ctl.W());
    });
    tc.Property(
        "property Visible: Boolean",
        [](TScriptCall& c) {
            TScriptControl& ctl = Control(c);
            // A form reports whether its window is really shown. A control reports the wish of the
            // script, since Qt calls a child invisible as long as its parent is hidden.
            c.Result = TValue::Bool(IsForm(ctl.W()) ? ctl.W()->isVisible() : ctl.Visible);
        },
        [](TScriptCall& c) {
            TScriptControl& ctl = Control(c);
            ctl.Visible = c.Bool(0);
            QWidget* w = ctl.W();
            // A control without a parent would open as a window of its own, so only the flag is
            // kept; SetParent applies it later.
            if (IsForm(w) || w->parentWidget())
                w->setVisible(ctl.Visible);
        });
    BoolProp<QWidget>(
        tc, "Enabled", [](QWidget* w) { return w->isEnabled(); },
        [](QWidget* w, bool v) { w->setEnabled(v); });
    StrProp<QWidget>(
        tc, "Hint", [](QWidget* w) { return w->toolTip(); },
        [](QWidget* w, const QString& v) { w->setToolTip(v); });
    BoolProp<QWidget>(
        tc, "ShowHint", [](QWidget*) { return true; }, [](QWidget*, bool) {});
    tc.Property(
        "property Align: TAlign", [](TScriptCall& c) { c.Result = TValue::Int(Control(c).Align); },
        [](TScriptCall& c) {
            TScriptControl& ctl = Control(c);
            ctl.Align = c.Int(0);
            // The whole parent is laid out again, because a change of one control alters the space
            // left for its siblings.
            Realign(ctl.W()->parentWidget());
        });
    tc.Property(
        "property Anchors: TAnchors", [](TScriptCall& c) { c.Result = SetOf(Control(c).Anchors); },
        [](TScriptCall& c) {
            TScriptControl& ctl = Control(c);
            ctl.Anchors = BitsOf(c.Arg(0));
            // The distances are taken at the present position, so changing the anchors does not
            // move the control. They take effect when the parent is next laid out.
            ctl.RememberGaps();
        });
    tc.Property(
        "property Color: TColor",
        [](TScriptCall& c) {
            TScriptControl& ctl = Control(c);
            // With no colour set, the window colour of the palette is reported as plain RGB.
            c.Result = TValue::Int(
                ctl.Color >= 0 ? ctl.Color : FromQColor(ctl.W()->palette().color(QPalette::Window)));
        },
        [](TScriptCall& c) {
            TScriptControl& ctl = Control(c);
            // Colours are kept as unsigned 32-bit numbers. A script value of -2147483633 becomes
            // 0x8000000F, clBtnFace, and does not count as "not set", which is what a negative
            // Color means.
            ctl.Color = c.Int(0) & 0xFFFFFFFFLL;
            ctl.ApplyColor();
        });
    PartProp(tc, "Font", "TFont",
        [](TScriptComponent& comp) { return new TFontObject(qobject_cast<QWidget*>(comp.Obj.data())); });
    tc.Property(
        "property Parent: TWinControl",
        [](TScriptCall& c) {
            QWidget* p = Control(c).W()->parentWidget();
            // A form's controls sit on its client area.
            if (p && !TScriptComponent::Of(p) && p->parentWidget())
                p = p->parentWidget();
            c.Result = WrapComponent(c, TScriptComponent::Of(p));
        },
        [](TScriptCall& c) { SetParent(Control(c), ComponentArg(c, 0)); });
    StrProp<QWidget>(
        tc, "Caption",
        [](QWidget* w) { return IsForm(w) ? w->windowTitle() : w->property("text").toString(); },
        [](QWidget* w, const QString& v) {
            if (IsForm(w)) {
                w->setWindowTitle(v);
            } else {
                w->setProperty("text", v);
                FitToText(w);
            }
        });
    tc.Method("procedure Show", [](TScriptCall& c) {
        TScriptControl& ctl = Control(c);
        ctl.Visible = true;
        QWidget* w = ctl.W();
        // The same rule as in Visible: without a parent only the wish is stored.
        if (IsForm(w) || w->parentWidget())
            w->show();
        if (IsForm(w)) {
            w->raise();
            w->activateWindow();
        }
    });
    tc.Method("procedure Hide", [](TScriptCall& c) {
        TScriptControl& ctl = Control(c);
        ctl.Visible = false;
        ctl.W()->hide();
    });
    // Qt also moves a raised or lowered widget within the parent's children(). That changes its
    // index in Controls and its turn in Realign.
    tc.Method("procedure BringToFront", [](TScriptCall& c) { Control(c).W()->raise(); });
    tc.Method("procedure SendToBack", [](TScriptCall& c) { Control(c).W()->lower(); });
    tc.Method("procedure Refresh", [](TScriptCall& c) { Control(c).W()->update(); });
    // repaint() draws at once, while update() in Refresh and Invalidate only queues a paint event.
    tc.Method("procedure Repaint", [](TScriptCall& c) { Control(c).W()->repaint(); });
    tc.Method("procedure Invalidate", [](TScriptCall& c) { Control(c).W()->update(); });
    EventProp(tc, "OnClick");

    TScriptClass& win = classes.Add("TWinControl", "TControl");
    win.Method("procedure SetFocus", [](TScriptCall& c) {
        QWidget* w = Control(c).W();
        // Qt counts a control as invisible while any of its parents is hidden, so setting the
        // focus before the form is shown raises this error.
        if (!w->isVisible() || !w->isEnabled())
            ThrowError(TScriptErrorKind::Exception, "Cannot focus a disabled or invisible window");
        // Keyboard input goes to the focus widget of the active window, so the window is activated
        // too.
        w->activateWindow();
        w->setFocus();
    });
    win.Method("function Focused: Boolean",
        [](TScriptCall& c) { c.Result = TValue::Bool(Control(c).W()->hasFocus()); });
    win.Method("function CanFocus: Boolean", [](TScriptCall& c) {
        QWidget* w = Control(c).W();
        // The same test as in SetFocus: when this is True, SetFocus does not raise its error.
        c.Result = TValue::Bool(w->isVisible() && w->isEnabled());
    });
    BoolProp<QWidget>(
        win, "TabStop", [](QWidget* w) { return w->focusPolicy() & Qt::TabFocus; },
        [](QWidget* w, bool v) { w->setFocusPolicy(v ? Qt::StrongFocus : Qt::NoFocus); });
    win.Property("property ControlCount: Integer", [](TScriptCall& c) {
        int64_t n = 0;
        // The comparison adds 1 for a child with a script control and 0 for helper widgets and
        // other objects.
        for (QObject* o : Control(c).Client()->children())
            n += dynamic_cast<TScriptControl*>(TScriptComponent::Of(o)) != nullptr;
        c.Result = TValue::Int(n);
    });
    win.Property("property Controls[Index: Integer]: TControl", [](TScriptCall& c) {
        int64_t i = c.Int(0);
        for (QObject* o : Control(c).Client()->children())
            if (auto* x = dynamic_cast<TScriptControl*>(TScriptComponent::Of(o)))
                if (i-- == 0) {
                    c.Result = WrapComponent(c, x);
                    return;
                }
        // The index is read from the call again, because i has been counted down by now.
        ThrowError(TScriptErrorKind::Range, "List index out of bounds (" + std::to_string(c.Int(0)) + ")");
    });
    // The focus and key events are fired by TKeyFocusFilter, under exactly these names.
    EventProp(win, "OnEnter");
    EventProp(win, "OnExit");
    EventProp(win, "OnKeyPress", "TKeyPressEvent");
    EventProp(win, "OnKeyDown", "TKeyEvent");
    EventProp(win, "OnKeyUp", "TKeyEvent");

    classes.Add("TGraphicControl", "TControl");
    classes.Add("TCustomControl", "TWinControl");

    TScriptClass& pic = classes.Add("TPicture", "TPersistent");
    pic.Method("procedure LoadFromFile(const FileName: string)", [](TScriptCall& c) {
        // A picture uses the same wrapper as a font, since both need only the widget. Casting to a
        // reference throws std::bad_cast if Self is something else.
        QWidget& w = dynamic_cast<TFontObject&>(*c.Self).Widget();
        QPixmap p;
        const std::string name = c.Str(0);
        // The property is set only after a successful load, so a missing or unreadable file leaves
        // the old picture in place.
        if (!p.load(Utf8(name)))
            throw std::runtime_error("Cannot load picture \"" + name + "\"");
        w.setProperty("pixmap", p);
    });
    pic.Method("procedure Clear", [](TScriptCall& c) {
        // A null pixmap stands for "no picture".
        dynamic_cast<TFontObject&>(*c.Self).Widget().setProperty("pixmap", QPixmap());
    });
}

// The wrappers of a control's font and picture; the standard controls use them.
TScriptObject* NewWidgetPart(QWidget* w)
{
    return new TFontObject(w);
}

} // namespace KtScriptUi
