// The classes scripts build windows with (TForm, TButton, TStringList's
// mirrors, streams, ...), in four families as the engine's import libraries
// group them: classes with streams, controls with graphics, forms with menus,
// standard and extended controls with buttons. Each script object wraps the
// Qt object behind it; script events run on the user-interface thread through
// the running script host.
#pragma once

#include "script/ScriptClasses.h"
#include "script/ScriptStringList.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace KtScriptUi
{

using KtScript::TScriptCall;
using KtScript::TScriptClass;
using KtScript::TScriptClassRegistry;
using KtScript::TScriptTypeRegistry;
using KtScript::TValue;

// The declarations of the four families; ScriptFrm registers them all.
void RegisterClassesLibrary(
    TScriptClassRegistry& classes, TScriptTypeRegistry& types); // ScriptImportClasses.cpp
void RegisterControlsLibrary(
    TScriptClassRegistry& classes, TScriptTypeRegistry& types); // ScriptImportControls.cpp
void RegisterFormsLibrary(TScriptClassRegistry& classes, TScriptTypeRegistry& types); // ScriptImportForms.cpp
void RegisterStdCtrlsLibrary(
    TScriptClassRegistry& classes, TScriptTypeRegistry& types); // ScriptImportStdCtrls.cpp
// The types and constants of MessageDlg (ScriptDialogs.cpp).
void RegisterDialogTypes(TScriptTypeRegistry& types);

// A component a script holds. The Qt object behind it goes with the
// component (later, so that an event handler may free its own sender), and so
// do the components it owns.
class TScriptComponent : public KtScript::TScriptObject
{
public:
    TScriptComponent(QObject* obj, std::string className);
    ~TScriptComponent() override;

    QPointer<QObject> Obj;
    const std::string ClassName;
    std::string Name;
    int64_t Tag = 0;
    QPointer<QObject> Owner;
    std::vector<QPointer<QObject>> Owned; // in creation order
    // Handlers by event name ("OnClick"), routine values of the script.
    std::map<std::string, TValue> Events;
    // Sub-objects handed to the script (Font, Lines): the same object on
    // every read while the script keeps it.
    std::map<std::string, TValue> Parts;
    // False for the windows the host owns and frees itself.
    bool FreesObject = true;

    // The component behind a Qt object, or nullptr.
    static TScriptComponent* Of(const QObject* obj);
    // Makes owner (a component's object, or nullptr) the owner.
    void SetOwner(QObject* owner);
    // Runs the script's handler of the event, if any, with this component as
    // Sender followed by args; var arguments come back in args.
    void Fire(const std::string& event, std::vector<TValue>& args);
    void Fire(const std::string& event)
    {
        std::vector<TValue> none;
        Fire(event, none);
    }
    bool HasHandler(const std::string& event) const;
};

// The control state the toolkit has no place for.
class TScriptControl : public TScriptComponent
{
public:
    using TScriptComponent::TScriptComponent;
    int64_t Align = 0; // alNone
    uint64_t Anchors = 3; // [akLeft, akTop]
    int RightGap = 0, BottomGap = 0; // kept by right and bottom anchors
    bool Visible = true;
    int64_t Color = -1; // -1: the toolkit's own
    int64_t ModalResult = 0; // buttons
    QWidget* W() const { return qobject_cast<QWidget*>(Obj.data()); }
    // Where child controls go: the widget, or a form's client area.
    virtual QWidget* Client() const { return W(); }
    void ApplyColor();
    void RememberGaps();
};

// The object behind the call's Self as W; "Access to a freed object" when
// the Qt object is gone.
TScriptComponent& Component(TScriptCall& c);
TScriptControl& Control(TScriptCall& c);
template <class W> W* Q(TScriptCall& c)
{
    W* w = dynamic_cast<W*>(Component(c).Obj.data());
    if (!w)
        KtScript::ThrowError(
            KtScript::TScriptErrorKind::TypeMismatch, "Invalid object for " + Component(c).ClassName);
    return w;
}

// The script's value for a component (its class from the registry).
TValue WrapComponent(TScriptCall& c, TScriptComponent* comp);
// The component given as argument i, or nullptr for nil.
TScriptComponent* ComponentArg(TScriptCall& c, int i);

// Typed properties over a widget class.
template <class W>
void IntProp(TScriptClass& cls, const std::string& name, std::function<int64_t(W*)> get,
    std::function<void(W*, int64_t)> set, const std::string& type = "Integer")
{
    cls.Property(
        "property " + name + ": " + type, [get](TScriptCall& c) { c.Result = TValue::Int(get(Q<W>(c))); },
        set ? KtScript::TScriptNativeFn([set](TScriptCall& c) { set(Q<W>(c), c.Int(0)); }) : nullptr);
}
template <class W>
void BoolProp(TScriptClass& cls, const std::string& name, std::function<bool(W*)> get,
    std::function<void(W*, bool)> set)
{
    cls.Property(
        "property " + name + ": Boolean", [get](TScriptCall& c) { c.Result = TValue::Bool(get(Q<W>(c))); },
        set ? KtScript::TScriptNativeFn([set](TScriptCall& c) { set(Q<W>(c), c.Bool(0)); }) : nullptr);
}
template <class W>
void StrProp(TScriptClass& cls, const std::string& name, std::function<QString(W*)> get,
    std::function<void(W*, const QString&)> set)
{
    cls.Property(
        "property " + name + ": string",
        [get](TScriptCall& c) { c.Result = TValue::Str(get(Q<W>(c)).toUtf8().toStdString()); },
        set ? KtScript::TScriptNativeFn(
            [set](TScriptCall& c) { set(Q<W>(c), QString::fromUtf8(c.Str(0).c_str())); })
            : nullptr);
}
// An event property: the handler is kept by the component.
void EventProp(TScriptClass& cls, const std::string& name, const std::string& type = "TNotifyEvent");
// A sub-object property (Font, Lines) made once per component by make.
void PartProp(TScriptClass& cls, const std::string& name, const std::string& type,
    std::function<KtScript::TScriptObject*(TScriptComponent&)> make);

// A string list that mirrors a control's lines.
class TLinesObject : public KtScript::TStringListObject
{
public:
    TLinesObject(std::function<QStringList()> read, std::function<void(const QStringList&)> write)
        : FRead(std::move(read))
        , FWrite(std::move(write))
    {
    }
    void Fetch() override;
    void Changed() override;

private:
    std::function<QStringList()> FRead;
    std::function<void(const QStringList&)> FWrite;
};

// Colours of scripts ($00BBGGRR and the system colours) and of Qt.
QColor ToQColor(int64_t color, const QWidget* w);
int64_t FromQColor(const QColor& c);

// The component of a script window (ScriptImportForms.cpp).
TScriptComponent* NewFormComponent(QWidget* form);

// Lays the aligned and anchored children of a container out again.
void Realign(QWidget* container);

// Runs the script's keyboard and focus events of a control or a form from
// the widget's own events (ScriptImportControls.cpp): OnKeyDown, OnKeyPress
// and OnKeyUp, the form's first when its KeyPreview is on (a handler that sets
// Key to 0 or #0 swallows the key; one that sets another character types that
// one instead), and OnEnter and OnExit when the focus moves within a window.
void WatchKeysAndFocus(QWidget* w);

// Sizes a label whose AutoSize is on to its text (ScriptImportStdCtrls.cpp):
// its top-left corner stays; a word-wrapped label keeps its width. Does
// nothing for other widgets.
void FitToText(QWidget* w);

} // namespace KtScriptUi
