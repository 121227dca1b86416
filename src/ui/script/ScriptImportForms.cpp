// Forms with menus: TForm over the script window, TMainMenu and TMenuItem,
// the modal results, close actions and message box constants.
#include "ui/script/ScriptCustomFrm.h"
#include "ui/script/ScriptFrm.h"
#include "ui/script/ScriptImport.h"

#include "script/ScriptError.h"
#include "ui/app/QtText.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

using namespace KtScript;

namespace KtScriptUi
{

namespace
{

// A script passes these as plain ordinals, so the order here has to match the names given to
// types.Enum("TCloseAction") in RegisterFormsLibrary.
enum : int64_t { caNone, caHide, caFree, caMinimize };
// Same rule as above: the positions pair with the TFormBorderStyle names, for example bsDialog is
// 3 in both lists. SetBorderStyle compares the raw number from the script with these.
enum : int64_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

// Joins a form widget to its script object. The widget reports through three callbacks, and this
// class turns them into the script events OnClose, OnShow and OnHide.
class TFormComponent : public TScriptControl
{
public:
    explicit TFormComponent(TScriptCustomForm* form)
        : TScriptControl(form, "TForm")
    {
        WatchKeysAndFocus(form);
        // Action is a var parameter in TCloseEvent, so it starts as caHide in args[0] and is read
        // back after the handler has run. Only caNone makes the query return false; with no change
        // by a handler it returns true.
        form->OnCloseQuery = [this] {
            std::vector<TValue> args { TValue::Int(caHide) };
            Fire("OnClose", args);
            return args[0].AsInt() != caNone;
        };
        form->OnShown = [this] { Fire("OnShow"); };
        form->OnHidden = [this] { Fire("OnHide"); };
    }
    // The callbacks capture this, and the widget can outlive the component. They are cleared here
    // so that a later close, show or hide of the form doesn't call into a destroyed object. If the
    // widget went first, the cast gives null and there is nothing to clear.
    ~TFormComponent() override
    {
        if (auto* f = qobject_cast<TScriptCustomForm*>(Obj.data())) {
            f->OnCloseQuery = nullptr;
            f->OnShown = nullptr;
            f->OnHidden = nullptr;
        }
    }
    // Stands in for the form itself where a client widget is asked for, and gives null once the
    // form widget is gone.
    QWidget* Client() const override
    {
        auto* f = qobject_cast<TScriptCustomForm*>(Obj.data());
        return f ? f->Client() : nullptr;
    }
    // Kept as a field because the style can't be read back from the window: bsSingle and bsDialog
    // lead to the same window flags and the same fixed size. SetBorderStyle is what keeps it in
    // step with the widget.
    int64_t BorderStyle = bsSizeable;
};

// Gives the form component a call was made on. Component(c) may be of another kind, in which case
// the dynamic_cast fails and the script gets a type error instead of a bad pointer.
TFormComponent& Form(TScriptCall& c)
{
    auto* f = dynamic_cast<TFormComponent*>(&Component(c));
    if (!f)
        ThrowError(TScriptErrorKind::TypeMismatch, "Invalid object for a form method");
    return *f;
}

// Turns a script border style into Qt window flags plus size limits. Both are needed: the flags
// choose the title bar and its buttons, while the minimum and maximum size decide whether the user
// can resize the window.
void SetBorderStyle(TFormComponent& form, int64_t style)
{
    auto* w = qobject_cast<TScriptCustomForm*>(form.W());
    form.BorderStyle = style;
    // Has to be read before setWindowFlags, because Qt hides a widget when its window flags
    // change. The show() at the end brings back a form that was visible, and a hidden one stays
    // hidden.
    const bool shown = w->isVisible();
    Qt::WindowFlags f = Qt::Window;
    switch (style) {
    case bsNone:
        f |= Qt::FramelessWindowHint;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        // Assigned, not added with |=, as Qt::Tool is a window type of its own and takes the place
        // of the Qt::Window set above.
        f = Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        break;
    case bsSizeable:
        f |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
            | Qt::WindowMinMaxButtonsHint;
        break;
    default:
        // CustomizeWindowHint switches off the default title bar hints, so just the ones listed
        // here appear and the minimize and maximize buttons are left out.
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint;
    }
    w->setWindowFlags(f);
    // A fixed size sets minimum and maximum to the current size. The other branch has to undo
    // that, or a form changed from bsDialog to bsSizeable would keep its old limits and still
    // refuse to be resized.
    if (style == bsSingle || style == bsDialog || style == bsToolWindow)
        w->setFixedSize(w->size());
    else
        w->setMinimumSize(0, 0), w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (shown)
        w->show();
}

// A menu item: an action, with a menu of its own once it has items.
class TMenuItemComponent : public TScriptComponent
{
public:
    explicit TMenuItemComponent(QAction* action)
        : TScriptComponent(action, "TMenuItem")
    {
        QObject::connect(action, &QAction::triggered, action, [this] {
            if (auto* a = qobject_cast<QAction*>(Obj.data()); a && a->property("ktAutoCheck").toBool())
                a->setChecked(!a->isChecked());
            Fire("OnClick");
        });
    }
    // Add creates the menu without a parent, and QAction::setMenu doesn't take ownership, so it is
    // deleted here. The QPointer is null if the menu was never made or is already gone, and
    // deleting null does nothing.
    ~TMenuItemComponent() override { delete Menu.data(); }
    // Set by the TMainMenu constructor on its root item. While it is set, Add puts the items on
    // the bar and doesn't create a menu.
    QPointer<QMenuBar> Bar; // the items of a main menu
    QPointer<QMenu> Menu;
    // Mirrors the order of the actions in the bar or menu and serves the script's Count and Items.
    // It doesn't own them: an entry turns null when its action is deleted, until Prune removes it.
    std::vector<QPointer<QAction>> Items;
    QAction* Action() const { return qobject_cast<QAction*>(Obj.data()); }
    // Puts item at position at; a negative position or one past the last item appends. With three
    // items, at = 1 inserts before the present Items[1], and the new item becomes number 1. With
    // at = -1, before is null, which Qt takes as the end, and the list appends too. The widget and
    // the list must change together or the indexes drift apart.
    void Add(TMenuItemComponent& item, int64_t at)
    {
        QAction* before = at >= 0 && at < static_cast<int64_t>(Items.size())
            ? Items[static_cast<size_t>(at)].data()
            : nullptr;
        if (Bar) {
            Bar->insertAction(before, item.Action());
        } else {
            // The submenu is made with the first child, so an item without children stays a plain
            // action that can be clicked.
            if (!Menu) {
                Menu = new QMenu;
                Action()->setMenu(Menu.data());
            }
            Menu->insertAction(before, item.Action());
        }
        Items.insert(at >= 0 && at < static_cast<int64_t>(Items.size()) ? Items.begin() + at : Items.end(),
            QPointer<QAction>(item.Action()));
    }
    // Drops the entries whose action has been deleted, so that the remaining positions are the
    // ones the script sees.
    void Prune()
    {
        Items.erase(
            std::remove_if(Items.begin(), Items.end(), [](const QPointer<QAction>& a) { return a.isNull(); }),
            Items.end());
    }
};

// Gives the item a call was made on. Pruning here means that the range checks and lookups of the
// methods below work on live actions and don't meet a null entry.
TMenuItemComponent& MenuItem(TScriptCall& c)
{
    auto* m = dynamic_cast<TMenuItemComponent*>(&Component(c));
    if (!m)
        ThrowError(TScriptErrorKind::TypeMismatch, "Invalid object for a menu item method");
    m->Prune();
    return *m;
}

// Gives argument i as a menu item. A null component and one of another kind both end in the same
// error, since the cast yields null for either.
TMenuItemComponent& MenuItemArg(TScriptCall& c, int i)
{
    auto* m = dynamic_cast<TMenuItemComponent*>(ComponentArg(c, i));
    if (!m)
        ThrowError(TScriptErrorKind::NilObject, "A menu item expected");
    return *m;
}

class TMainMenuComponent : public TScriptComponent
{
public:
    TMainMenuComponent(QObject* obj)
        : TScriptComponent(obj, "TMainMenu")
    {
    }
    // The script's view of Items, made on the first read of the property and then reused, so that
    // repeated reads give the same object.
    TValue ItemsValue;
    std::unique_ptr<TMenuItemComponent> Items;
};

void RegisterMenus(TScriptClassRegistry& classes)
{
    TScriptClass& item = classes.Add("TMenuItem", "TComponent");
    item.Constructor("constructor Create(AOwner: TComponent)", [](TScriptCall& c) {
        auto comp = std::make_unique<TMenuItemComponent>(new QAction(nullptr));
        if (TScriptComponent* owner = ComponentArg(c, 0))
            comp->SetOwner(owner->Obj);
        return comp;
    });
    StrProp<QAction>(
        item, "Caption", [](QAction* a) { return a->text(); },
        [](QAction* a, const QString& v) {
            // A caption of exactly "-" turns the item into a separator line. Setting another
            // caption later turns it back into a normal item, because the flag is recomputed on
            // each assignment.
            a->setText(v);
            a->setSeparator(v == QLatin1String("-"));
        });
    BoolProp<QAction>(
        item, "Enabled", [](QAction* a) { return a->isEnabled(); },
        [](QAction* a, bool v) { a->setEnabled(v); });
    BoolProp<QAction>(
        item, "Visible", [](QAction* a) { return a->isVisible(); },
        [](QAction* a, bool v) { a->setVisible(v); });
    BoolProp<QAction>(
        item, "Checked", [](QAction* a) { return a->isChecked(); },
        [](QAction* a, bool v) {
            // A check mark needs a checkable action, so setting True makes it one first. Setting
            // False clears the mark but leaves a checkable item checkable.
            a->setCheckable(a->isCheckable() || v);
            a->setChecked(v);
        });
    BoolProp<QAction>(
        item, "AutoCheck", [](QAction* a) { return a->property("ktAutoCheck").toBool(); },
        [](QAction* a, bool v) {
            a->setProperty("ktAutoCheck", v);
            a->setCheckable(a->isCheckable() || v);
        });
    item.Method(
        "procedure Add(Item: TMenuItem)", [](TScriptCall& c) { MenuItem(c).Add(MenuItemArg(c, 0), -1); });
    item.Method("procedure Insert(Index: Integer; Item: TMenuItem)", [](TScriptCall& c) {
        TMenuItemComponent& m = MenuItem(c);
        // An index equal to the count is allowed and appends. With two items, Insert(2, X) puts X
        // last, while Delete(2) below is out of range.
        if (c.Int(0) < 0 || c.Int(0) > static_cast<int64_t>(m.Items.size()))
            ThrowError(TScriptErrorKind::Range, "Menu index out of range");
        m.Add(MenuItemArg(c, 1), c.Int(0));
    });
    item.Method("procedure Delete(Index: Integer)", [](TScriptCall& c) {
        TMenuItemComponent& m = MenuItem(c);
        if (c.Int(0) < 0 || c.Int(0) >= static_cast<int64_t>(m.Items.size()))
            ThrowError(TScriptErrorKind::Range, "Menu index out of range");
        // The action is taken off the bar or menu and out of the list, but it isn't deleted, so
        // the script's item object stays usable and can be added again.
        QAction* a = m.Items[static_cast<size_t>(c.Int(0))];
        if (m.Bar)
            m.Bar->removeAction(a);
        else if (m.Menu)
            m.Menu->removeAction(a);
        m.Items.erase(m.Items.begin() + c.Int(0));
    });
    // Goes through the action, so the handler runs by the same triggered signal as a choice made
    // by the user.
    item.Method("procedure Click", [](TScriptCall& c) { MenuItem(c).Action()->trigger(); });
    item.Property("property Count: Integer",
        [](TScriptCall& c) { c.Result = TValue::Int(static_cast<int64_t>(MenuItem(c).Items.size())); });
    item.Property(
        "property Items[Index: Integer]: TMenuItem",
        [](TScriptCall& c) {
            TMenuItemComponent& m = MenuItem(c);
            if (c.Int(0) < 0 || c.Int(0) >= static_cast<int64_t>(m.Items.size()))
                ThrowError(TScriptErrorKind::Range, "Menu index out of range");
            c.Result = WrapComponent(c, TScriptComponent::Of(m.Items[static_cast<size_t>(c.Int(0))]));
        },
        {}, true);
    EventProp(item, "OnClick");

    classes.Add("TMenu", "TComponent");
    TScriptClass& main = classes.Add("TMainMenu", "TMenu");
    main.Constructor("constructor Create(AOwner: TComponent)", [](TScriptCall& c) {
        TScriptComponent* owner = ComponentArg(c, 0);
        // The owner isn't optional here as it is for other components: the menu bar belongs to the
        // form, so without one there is nowhere to put the items.
        auto* form = owner ? qobject_cast<TScriptCustomForm*>(owner->Obj.data()) : nullptr;
        if (!form)
            ThrowError(TScriptErrorKind::Exception, "A main menu needs a form as its owner");
        auto comp = std::make_unique<TMainMenuComponent>(new QObject);
        comp->SetOwner(owner->Obj);
        // The root item's own action is not put in a menu. The item exists so that a script can
        // use Items.Add on the main menu as on any submenu, with Bar sending the children to the
        // form's menu bar.
        comp->Items = std::make_unique<TMenuItemComponent>(new QAction(nullptr));
        comp->Items->Bar = form->MenuBar();
        return comp;
    });
    main.Property("property Items: TMenuItem", [](TScriptCall& c) {
        auto* m = dynamic_cast<TMainMenuComponent*>(&Component(c));
        if (!m)
            ThrowError(TScriptErrorKind::TypeMismatch, "Invalid object for a main menu");
        if (!m->ItemsValue.Object())
            m->ItemsValue = c.Run.WrapObject(m->Items.get(), c.Run.FindClass("TMenuItem"), false);
        c.Result = m->ItemsValue;
    });
}

// Serves both Create and CreateNew. The form starts without a parent widget, even if the script
// names an owner.
std::unique_ptr<TScriptObject> NewForm(TScriptCall& c)
{
    auto* form = new TScriptCustomForm(nullptr);
    form->setWindowTitle(QString());
    form->Position = 0; // poDesigned
    auto comp = std::make_unique<TFormComponent>(form);
    if (TScriptComponent* owner = ComponentArg(c, 0))
        comp->SetOwner(owner->Obj);
    // Tells the running script about its new window. A form can also be made while no script is
    // set as running, and then this step is left out.
    if (TScriptForm::RunningScript)
        TScriptForm::RunningScript->AddWindow(form);
    return comp;
}

} // namespace

// Wraps an existing form and hands the component to the caller as a raw pointer. The widget must
// be a TScriptCustomForm: the cast gives null for anything else, and the constructor sets
// callbacks on the form at once.
TScriptComponent* NewFormComponent(QWidget* form)
{
    return new TFormComponent(qobject_cast<TScriptCustomForm*>(form));
}

void RegisterFormsLibrary(TScriptClassRegistry& classes, TScriptTypeRegistry& types)
{
    // The last four values are written as numbers, and the 8 of mrAll is repeated in the result
    // table of TBitBtn's Kind property. A change here has to be made there too.
    const std::vector<std::pair<std::string, int64_t>> results
        = { { "mrNone", mrNone }, { "mrOk", mrOk }, { "mrCancel", mrCancel }, { "mrAbort", mrAbort },
              { "mrRetry", mrRetry }, { "mrIgnore", mrIgnore }, { "mrYes", mrYes }, { "mrNo", mrNo },
              { "mrAll", 8 }, { "mrNoToAll", 9 }, { "mrYesToAll", 10 }, { "mrClose", 11 } };
    types.Alias("TModalResult", "Integer");
    for (const auto& r : results)
        types.Const(r.first, "TModalResult", TValue::Int(r.second));
    // The MB_ values are made to be combined: buttons in the lowest hex digit, the icon in the
    // second and the default button in the third. MB_YESNO with MB_ICONQUESTION is 4 + 0x20 =
    // 0x24. The ID values are answers, not flags, so they may reuse the same small numbers.
    const std::vector<std::pair<std::string, int64_t>> boxes = { { "MB_OK", 0 }, { "MB_OKCANCEL", 1 },
        { "MB_ABORTRETRYIGNORE", 2 }, { "MB_YESNOCANCEL", 3 }, { "MB_YESNO", 4 }, { "MB_RETRYCANCEL", 5 },
        { "MB_ICONHAND", 0x10 }, { "MB_ICONERROR", 0x10 }, { "MB_ICONSTOP", 0x10 },
        { "MB_ICONQUESTION", 0x20 }, { "MB_ICONEXCLAMATION", 0x30 }, { "MB_ICONWARNING", 0x30 },
        { "MB_ICONASTERISK", 0x40 }, { "MB_ICONINFORMATION", 0x40 }, { "MB_DEFBUTTON1", 0 },
        { "MB_DEFBUTTON2", 0x100 }, { "MB_DEFBUTTON3", 0x200 }, { "IDOK", 1 }, { "IDCANCEL", 2 },
        { "IDABORT", 3 }, { "IDRETRY", 4 }, { "IDIGNORE", 5 }, { "IDYES", 6 }, { "IDNO", 7 } };
    for (const auto& b : boxes)
        types.Const(b.first, "Integer", TValue::Int(b.second));
    types.Enum("TCloseAction", { "caNone", "caHide", "caFree", "caMinimize" });
    types.Event("TCloseEvent", "(Sender: TObject; var Action: TCloseAction)");
    types.Enum("TPosition",
        { "poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
            "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter" });
    types.Enum("TFormBorderStyle",
        { "bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin" });
    types.Alias("TBorderStyle", "TFormBorderStyle");

    RegisterMenus(classes);

    classes.Add("TScrollingWinControl", "TWinControl");
    TScriptClass& custom = classes.Add("TCustomForm", "TScrollingWinControl");
    custom.Method("function ShowModal: Integer", [](TScriptCall& c) {
        auto* f = Q<TScriptCustomForm>(c);
        TScriptForm* host = TScriptForm::RunningScript;
        // Refused up front, before the stop check, so a script that calls ShowModal on a visible
        // form gets the error even while it is being stopped.
        if (f->isVisible() || f->IsModal())
            ThrowError(TScriptErrorKind::Exception, "Cannot make a visible window modal");
        // A stop request ends the run at the next statement: show nothing.
        const int r = host && (host->StopRequested() || host->ErrorPending()) ? mrCancel : f->ShowModal();
        c.Result = TValue::Int(r);
    });
    // Uses Qt's close(), which sends a close event that the form can refuse; a plain hide() would
    // give it no such chance.
    custom.Method("procedure Close", [](TScriptCall& c) { Q<TScriptCustomForm>(c)->close(); });
    custom.Property(
        "property ModalResult: TModalResult",
        [](TScriptCall& c) { c.Result = TValue::Int(Q<TScriptCustomForm>(c)->ModalResult()); },
        [](TScriptCall& c) { Q<TScriptCustomForm>(c)->SetModalResult(static_cast<int>(c.Int(0))); });
    custom.Property(
        "property Position: TPosition",
        [](TScriptCall& c) { c.Result = TValue::Int(Q<TScriptCustomForm>(c)->Position); },
        [](TScriptCall& c) { Q<TScriptCustomForm>(c)->Position = static_cast<int>(c.Int(0)); });
    // Goes through Form and not the widget, as the style is stored on the component.
    custom.Property(
        "property BorderStyle: TFormBorderStyle",
        [](TScriptCall& c) { c.Result = TValue::Int(Form(c).BorderStyle); },
        [](TScriptCall& c) { SetBorderStyle(Form(c), c.Int(0)); });
    BoolProp<TScriptCustomForm>(
        custom, "KeyPreview", [](TScriptCustomForm* f) { return f->KeyPreview; },
        [](TScriptCustomForm* f, bool v) { f->KeyPreview = v; });
    EventProp(custom, "OnClose", "TCloseEvent");
    EventProp(custom, "OnShow");
    EventProp(custom, "OnHide");

    TScriptClass& form = classes.Add("TForm", "TCustomForm");
    form.Constructor("constructor Create(AOwner: TComponent)", NewForm);
    form.Constructor("constructor CreateNew(AOwner: TComponent)", NewForm);
}

} // namespace KtScriptUi
