// Classes with streams: TComponent with its owner and name, the base of every
// script object behind a Qt object, and TStream, TMemoryStream, TFileStream.
#include "ui/script/ScriptFrm.h"
#include "ui/script/ScriptImport.h"

#include "script/ScriptError.h"
#include "ui/app/QtText.h"

#include <QFile>

#include <algorithm>

using namespace KtScript;

namespace KtScriptUi
{

namespace
{
// Ties script components to Qt objects in both directions: the component holds a QPointer, and the
// Qt object carries the component's address in this dynamic property. Native routines resolve Self
// through Component, Control or Stream, which raise a script error when the object has the wrong
// type or, for components, when its Qt object is gone. Widget events go through Fire to the
// running host, and TLinesObject carries text between a script's list and a control. Streams stand
// apart from Qt's object tree and share a Position kept in the stream object.
const char* const ComponentProperty = "ktScriptComponent";
}

TScriptComponent::TScriptComponent(QObject* obj, std::string className)
    : Obj(obj)
    , ClassName(std::move(className))
{
    // The address is stored as a TScriptComponent pointer and Of casts it back to that same type,
    // so a derived class has to be reached from there by dynamic_cast, as Control does.
    if (obj)
        obj->setProperty(ComponentProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
}

namespace
{
// The object goes later (the script may free a component inside its own
// event), but for scripts it is gone now, with everything on it.
void Retire(QObject* o, bool deleteIt)
{
    // deleteLater leaves the children alive for now, so their QPointers would not become null by
    // themselves. Clearing Obj by hand makes Component raise its error at once, and keeps the
    // destructors of those components from retiring the same objects again.
    for (QObject* child : o->findChildren<QObject*>())
        if (TScriptComponent* c = TScriptComponent::Of(child))
            c->Obj = nullptr;
    o->setProperty(ComponentProperty, QVariant());
    // A window with FreesObject off stops here: it is cut off from its component but neither
    // hidden nor deleted, because the host deletes it.
    if (!deleteIt)
        return;
    // Without this the widget would stay on the screen until the event loop gets to the deferred
    // deletion.
    if (auto* w = qobject_cast<QWidget*>(o))
        w->hide();
    o->deleteLater();
}
} // namespace

// Owned components go first, the newest before the oldest, and the component's own object last.
// Their script objects may live on, since scripts can still hold them, but they are left with a
// null Obj.
TScriptComponent::~TScriptComponent()
{
    for (auto it = Owned.rbegin(); it != Owned.rend(); ++it)
        if (QObject* o = it->data()) {
            // Retire clears only the components of o's descendants and then erases the property,
            // so o's own component has to be looked up and cleared before that call.
            if (TScriptComponent* c = Of(o))
                c->Obj = nullptr;
            Retire(o, true);
        }
    if (QObject* o = Obj.data())
        Retire(o, FreesObject);
}

// Gives nullptr for a null object, for one that was never wrapped and for one already retired,
// because setting an invalid QVariant removes the dynamic property.
TScriptComponent* TScriptComponent::Of(const QObject* obj)
{
    if (!obj)
        return nullptr;
    const QVariant v = obj->property(ComponentProperty);
    return v.isValid() ? reinterpret_cast<TScriptComponent*>(v.value<quintptr>()) : nullptr;
}

// Entering the object in the owner's Owned list is what makes the owner's destructor retire it.
// With a null owner nothing is entered.
void TScriptComponent::SetOwner(QObject* owner)
{
    Owner = owner;
    if (TScriptComponent* o = Of(owner))
        o->Owned.emplace_back(Obj.data());
}

bool TScriptComponent::HasHandler(const std::string& event) const
{
    auto it = Events.find(event);
    // Assigning nil to an event leaves an entry in the map, so finding the name is not enough: the
    // value must be a routine with a non-null Fn.
    return it != Events.end() && it->second.K == TVKind::Proc && it->second.u.Fn;
}

// Without a usable handler or a running script args stay as they were, so a caller that reads them
// back sees its own values.
void TScriptComponent::Fire(const std::string& event, std::vector<TValue>& args)
{
    if (!HasHandler(event) || !TScriptForm::RunningScript)
        return;
    // A copy is needed because an assignment to the same event inside the handler overwrites the
    // map entry while the call is still using the value.
    const TValue handler = Events[event]; // the handler may replace itself
    TScriptForm::RunningScript->CallEvent(handler, this, ClassName, args);
}

TScriptComponent& Component(TScriptCall& c)
{
    auto* comp = dynamic_cast<TScriptComponent*>(c.Self);
    if (!comp)
        ThrowError(TScriptErrorKind::TypeMismatch, "Invalid object for a component method");
    // A script can hold the component longer than its Qt object lives, for instance after the
    // owner was freed. Checking here lets the property and method bodies use Obj without a test of
    // their own.
    if (!comp->Obj)
        ThrowError(TScriptErrorKind::NilObject, "Access to a freed object");
    return *comp;
}

TScriptControl& Control(TScriptCall& c)
{
    // Going through Component first means a freed control is reported as freed before its type is
    // looked at.
    auto* ctl = dynamic_cast<TScriptControl*>(&Component(c));
    if (!ctl)
        ThrowError(TScriptErrorKind::TypeMismatch, "Invalid object for a control method");
    return *ctl;
}

TValue WrapComponent(TScriptCall& c, TScriptComponent* comp)
{
    if (!comp)
        return TValue::NilObj();
    // The class the runner knows for this object comes first; ClassName is looked up only when
    // there is none.
    const TScriptClass* cls = c.Run.ClassOf(comp);
    return c.Run.WrapObject(comp, cls ? cls : c.Run.FindClass(comp->ClassName), false);
}

TScriptComponent* ComponentArg(TScriptCall& c, int i)
{
    TScriptObject* o = c.Arg(i).Object();
    if (!o) {
        // Object() gives null both for nil and for a reference whose object is gone. A handle that
        // is still set tells the second case apart, so a freed component is not mistaken for nil.
        if (c.Arg(i).K == TVKind::Obj && c.Arg(i).u.H)
            ThrowError(TScriptErrorKind::NilObject, "Access to a freed object");
        return nullptr;
    }
    auto* comp = dynamic_cast<TScriptComponent*>(o);
    if (!comp)
        ThrowError(TScriptErrorKind::TypeMismatch, "A component expected");
    if (!comp->Obj)
        ThrowError(TScriptErrorKind::NilObject, "Access to a freed object");
    return comp;
}

void EventProp(TScriptClass& cls, const std::string& name, const std::string& type)
{
    cls.Property(
        "property " + name + ": " + type,
        [name](TScriptCall& c) {
            auto& comp = Component(c);
            auto it = comp.Events.find(name);
            // An event that was never assigned reads as an empty routine value, which HasHandler
            // would also reject, so scripts can save and restore handlers without a special case.
            c.Result = it == comp.Events.end() ? TValue::Proc(nullptr) : it->second;
        },
        [name](TScriptCall& c) { Component(c).Events[name] = c.Arg(0); });
}

void PartProp(TScriptClass& cls, const std::string& name, const std::string& type,
    std::function<TScriptObject*(TScriptComponent&)> make)
{
    cls.Property("property " + name + ": " + type, [name, type, make](TScriptCall& c) {
        auto& comp = Component(c);
        // The reference points into comp.Parts, so the assignment below also stores the new object
        // for later reads.
        TValue& part = comp.Parts[name];
        if (!part.Object()) // never read, or freed by the script
            part = c.Run.WrapObject(make(comp), c.Run.FindClass(type), true);
        c.Result = part;
    });
}

// Brings the control's current text into Items. When a single line differs the whole list is
// rebuilt: with "a", "b" here and "a", "c" in the control, "a" loses its attached object too.
void TLinesObject::Fetch()
{
    const QStringList lines = FRead();
    bool same = static_cast<qsizetype>(Items.size()) == lines.size();
    for (qsizetype i = 0; same && i < lines.size(); ++i)
        same = Items[static_cast<size_t>(i)].S == ToStd(lines[i]);
    if (same)
        return; // keeps the objects of the lines
    Items.clear();
    for (const QString& l : lines)
        Items.push_back({ ToStd(l), TValue::NilObj() });
}

void TLinesObject::Changed()
{
    QStringList lines;
    for (const TItem& i : Items)
        lines << Utf8(i.S);
    // Writes only when the text differs, so a change that touched nothing but the attached objects
    // leaves the control alone.
    if (lines != FRead())
        FWrite(lines);
}

// ---------------------------------------------------------------- streams

namespace
{

// Read and Write start at Position, advance it by the number of bytes moved and return that
// number. Position is a plain field that scripts set directly, so an implementation must not rely
// on a cursor of its own.
class TStreamObject : public TScriptObject
{
public:
    virtual int64_t Size() = 0;
    virtual void SetSize(int64_t n) = 0;
    virtual int64_t Read(std::string& to, int64_t count) = 0;
    virtual int64_t Write(const std::string& from) = 0;
    int64_t Position = 0;
};

class TMemoryStreamObject : public TStreamObject
{
public:
    std::string Data;
    int64_t Size() override { return static_cast<int64_t>(Data.size()); }
    void SetSize(int64_t n) override
    {
        // A negative size counts as 0, and growth appends zero bytes. Position is then pulled back
        // to the new end: at 8 of 10 bytes, SetSize(4) leaves it at 4.
        Data.resize(static_cast<size_t>(std::max<int64_t>(n, 0)));
        Position = std::min(Position, Size());
    }
    int64_t Read(std::string& to, int64_t count) override
    {
        // Limits the count to what is left: with 10 bytes, Position 8 and a count of 5, n is 2. A
        // negative count reads nothing.
        const int64_t n = std::max<int64_t>(0, std::min(count, Size() - Position));
        to = Data.substr(static_cast<size_t>(Position), static_cast<size_t>(n));
        Position += n;
        return n;
    }
    int64_t Write(const std::string& from) override
    {
        // Growing has to come before replace, which throws for a start beyond the end. With 4
        // bytes, Position 3 and 3 bytes to write, Data grows to 6 and Position ends at 6. If
        // Position lay past the end, the gap is filled with zero bytes.
        if (Position + static_cast<int64_t>(from.size()) > Size())
            Data.resize(static_cast<size_t>(Position) + from.size());
        Data.replace(static_cast<size_t>(Position), from.size(), from);
        Position += static_cast<int64_t>(from.size());
        return static_cast<int64_t>(from.size());
    }
};

// fmCreate is recognised by the high byte and the open modes by the lowest two bits, so the share
// constants registered below do not disturb the choice: fmOpenReadWrite with 0x40 is 0x42, and
// 0x42 & 3 is still 2.
enum : int64_t {
    fmCreate = 0xFF00,
    fmOpenRead = 0,
    fmOpenWrite = 1,
    fmOpenReadWrite = 2,
};

class TFileStreamObject : public TStreamObject
{
public:
    QFile File;
    TFileStreamObject(const std::string& name, int64_t mode)
        : File(Utf8(name))
    {
        QIODevice::OpenMode m = QIODevice::ReadOnly;
        if ((mode & 0xFF00) == fmCreate)
            m = QIODevice::ReadWrite | QIODevice::Truncate;
        else if ((mode & 3) == fmOpenWrite)
            m = QIODevice::WriteOnly | QIODevice::ExistingOnly;
        else if ((mode & 3) == fmOpenReadWrite)
            m = QIODevice::ReadWrite | QIODevice::ExistingOnly;
        // Throwing from the constructor means that a file stream object exists only with its file
        // open.
        if (!File.open(m))
            throw std::runtime_error(
                ((mode & 0xFF00) == fmCreate ? "Cannot create file \"" : "Cannot open file \"") + name
                + "\"");
    }
    int64_t Size() override { return File.size(); }
    void SetSize(int64_t n) override
    {
        if (!File.resize(n))
            throw std::runtime_error("Cannot set the size of \"" + ToStd(File.fileName()) + "\"");
        Position = std::min(Position, n);
    }
    int64_t Read(std::string& to, int64_t count) override
    {
        // Seek and the Position property change only the field, so the file's own cursor is set
        // again before each transfer; Write does the same.
        File.seek(Position);
        const QByteArray b = File.read(std::max<int64_t>(count, 0));
        to.assign(b.constData(), static_cast<size_t>(b.size()));
        Position += b.size();
        return b.size();
    }
    int64_t Write(const std::string& from) override
    {
        File.seek(Position);
        const qint64 n = File.write(from.data(), static_cast<qint64>(from.size()));
        if (n < 0)
            throw std::runtime_error("Stream write error");
        // Advances by what the file accepted, which may be less than was asked for.
        Position += n;
        return n;
    }
};

TStreamObject& Stream(TScriptCall& c)
{
    auto* s = dynamic_cast<TStreamObject*>(c.Self);
    if (!s)
        ThrowError(TScriptErrorKind::TypeMismatch, "Invalid object for a stream method");
    return *s;
}

// Nil, a freed stream and an object of another class all end in the same error, so callers get a
// usable reference or none.
TStreamObject& StreamArg(TScriptCall& c, int i)
{
    auto* s = dynamic_cast<TStreamObject*>(c.Arg(i).Object());
    if (!s)
        ThrowError(TScriptErrorKind::NilObject, "A stream expected");
    return *s;
}

void RegisterStreams(TScriptClassRegistry& classes, TScriptTypeRegistry& types)
{
    types.Const("fmCreate", "Word", TValue::Int(fmCreate));
    types.Const("fmOpenRead", "Word", TValue::Int(fmOpenRead));
    types.Const("fmOpenWrite", "Word", TValue::Int(fmOpenWrite));
    types.Const("fmOpenReadWrite", "Word", TValue::Int(fmOpenReadWrite));
    types.Const("fmShareDenyNone", "Word", TValue::Int(0x40));
    types.Const("fmShareExclusive", "Word", TValue::Int(0x10));
    types.Const("soFromBeginning", "Word", TValue::Int(0));
    types.Const("soFromCurrent", "Word", TValue::Int(1));
    types.Const("soFromEnd", "Word", TValue::Int(2));

    TScriptClass& s = classes.Add("TStream");
    s.Method("function Read(var Buffer: string; Count: Longint): Longint", [](TScriptCall& c) {
        std::string b;
        // Fewer bytes than asked for is a normal result here, and Buffer then holds just those
        // bytes; ReadBuffer treats the same case as an error.
        c.Result = TValue::Int(Stream(c).Read(b, c.Int(1)));
        c.Arg(0) = TValue::Str(b);
    });
    s.Method("procedure ReadBuffer(var Buffer: string; Count: Longint)", [](TScriptCall& c) {
        std::string b;
        // The error comes before Buffer is assigned, so the script's variable keeps its old value,
        // although Position has already moved over the bytes that were read.
        if (Stream(c).Read(b, c.Int(1)) != c.Int(1))
            throw std::runtime_error("Stream read error");
        c.Arg(0) = TValue::Str(b);
    });
    s.Method("function Write(Buffer: string; Count: Longint): Longint", [](TScriptCall& c) {
        const std::string b = c.Str(0);
        // The count is fitted to the string: "abc" with a count of 10 writes 3 bytes, and a
        // negative count writes none. WriteBuffer raises an error for both.
        const size_t n
            = static_cast<size_t>(std::clamp<int64_t>(c.Int(1), 0, static_cast<int64_t>(b.size())));
        c.Result = TValue::Int(Stream(c).Write(b.substr(0, n)));
    });
    s.Method("procedure WriteBuffer(Buffer: string; Count: Longint)", [](TScriptCall& c) {
        const std::string b = c.Str(0);
        if (c.Int(1) < 0 || c.Int(1) > static_cast<int64_t>(b.size()))
            throw std::runtime_error("Stream write error");
        Stream(c).Write(b.substr(0, static_cast<size_t>(c.Int(1))));
    });
    s.Method("function Seek(Offset: Longint; Origin: Word): Longint", [](TScriptCall& c) {
        TStreamObject& st = Stream(c);
        // Origin 1 counts from Position, 2 from the end, and other values from the start. On 10
        // bytes Seek(-3, 2) gives 7, while a target before the start becomes 0.
        const int64_t base = c.Int(1) == 1 ? st.Position : c.Int(1) == 2 ? st.Size() : 0;
        st.Position = std::max<int64_t>(0, base + c.Int(0));
        c.Result = TValue::Int(st.Position);
    });
    s.Method("function CopyFrom(Source: TStream; Count: Int64): Int64", [](TScriptCall& c) {
        TStreamObject& from = StreamArg(c, 0);
        int64_t n = c.Int(1);
        // A positive count is taken from the source's current Position instead, and the source
        // must be able to deliver all of it. The check comes before the write, so a short source
        // leaves the target unchanged.
        if (n <= 0) { // everything, from the start
            from.Position = 0;
            n = from.Size();
        }
        std::string b;
        if (from.Read(b, n) != n)
            throw std::runtime_error("Stream read error");
        c.Result = TValue::Int(Stream(c).Write(b));
    });
    s.Property(
        "property Position: Int64", [](TScriptCall& c) { c.Result = TValue::Int(Stream(c).Position); },
        [](TScriptCall& c) { Stream(c).Position = std::max<int64_t>(0, c.Int(0)); });
    s.Property(
        "property Size: Int64", [](TScriptCall& c) { c.Result = TValue::Int(Stream(c).Size()); },
        [](TScriptCall& c) { Stream(c).SetSize(c.Int(0)); });

    TScriptClass& m = classes.Add("TMemoryStream", "TStream");
    m.Constructor("constructor Create", [](TScriptCall&) { return std::make_unique<TMemoryStreamObject>(); });
    m.Method("procedure Clear", [](TScriptCall& c) { Stream(c).SetSize(0); });
    m.Method("procedure SetSize(NewSize: Longint)", [](TScriptCall& c) { Stream(c).SetSize(c.Int(0)); });
    m.Method("procedure LoadFromStream(Stream: TStream)", [](TScriptCall& c) {
        TStreamObject& from = StreamArg(c, 0);
        from.Position = 0;
        std::string b;
        // The source is read completely before the target is emptied, so a stream loaded from
        // itself keeps its contents. Both the rewind before and the one after matter: the whole
        // source is taken, and the script reads the copy from its start.
        from.Read(b, from.Size());
        TStreamObject& to = Stream(c);
        to.SetSize(0);
        to.Write(b);
        to.Position = 0;
    });
    // Writes all of Data whatever this stream's Position is, and leaves that Position alone; the
    // bytes land at the target's own Position.
    m.Method("procedure SaveToStream(Stream: TStream)",
        [](TScriptCall& c) { StreamArg(c, 0).Write(dynamic_cast<TMemoryStreamObject&>(Stream(c)).Data); });
    m.Method("procedure LoadFromFile(const FileName: string)", [](TScriptCall& c) {
        // The file is opened and read before ms is touched, so a file that cannot be opened leaves
        // the old contents in place.
        TFileStreamObject f(c.Str(0), fmOpenRead);
        std::string b;
        f.Read(b, f.Size());
        auto& ms = dynamic_cast<TMemoryStreamObject&>(Stream(c));
        ms.Data = b;
        ms.Position = 0;
    });
    m.Method("procedure SaveToFile(const FileName: string)", [](TScriptCall& c) {
        // fmCreate truncates an existing file, and the file is closed when f goes out of scope.
        TFileStreamObject f(c.Str(0), fmCreate);
        f.Write(dynamic_cast<TMemoryStreamObject&>(Stream(c)).Data);
    });

    TScriptClass& f = classes.Add("TFileStream", "TStream");
    f.Constructor("constructor Create(const FileName: string; Mode: Word)",
        [](TScriptCall& c) { return std::make_unique<TFileStreamObject>(c.Str(0), c.Int(1)); });
}

} // namespace

void RegisterClassesLibrary(TScriptClassRegistry& classes, TScriptTypeRegistry& types)
{
    classes.Add("TPersistent");
    TScriptClass& cc = classes.Add("TComponent", "TPersistent");
    // A plain component holds nothing on the screen; an object of its own
    // carries its name and owner.
    cc.Constructor("constructor Create(AOwner: TComponent)", [](TScriptCall& c) {
        auto* o = new QObject;
        // The component takes charge of o before the owner argument is examined, so if
        // ComponentArg raises an error, its destructor still retires the object.
        auto comp = std::make_unique<TScriptComponent>(o, "TComponent");
        if (TScriptComponent* owner = ComponentArg(c, 0))
            comp->SetOwner(owner->Obj);
        return comp;
    });
    cc.Property(
        "property Name: string", [](TScriptCall& c) { c.Result = TValue::Str(Component(c).Name); },
        [](TScriptCall& c) {
            auto& comp = Component(c);
            comp.Name = c.Str(0);
            comp.Obj->setObjectName(Utf8(comp.Name));
        });
    cc.Property(
        "property Tag: Longint", [](TScriptCall& c) { c.Result = TValue::Int(Component(c).Tag); },
        [](TScriptCall& c) { Component(c).Tag = c.Int(0); });
    cc.Property("property Owner: TComponent",
        [](TScriptCall& c) { c.Result = WrapComponent(c, TScriptComponent::Of(Component(c).Owner)); });
    cc.Property("property ComponentCount: Integer", [](TScriptCall& c) {
        auto& comp = Component(c);
        // Counts by the same non-null test that Components indexes by, so the valid indexes run
        // from 0 to this count less one.
        c.Result = TValue::Int(std::count_if(
            comp.Owned.begin(), comp.Owned.end(), [](const QPointer<QObject>& o) { return !o.isNull(); }));
    });
    cc.Property("property Components[Index: Integer]: TComponent", [](TScriptCall& c) {
        auto& comp = Component(c);
        // Counts down over live entries only: with a live A, a null entry and a live B, index 1
        // passes A, skips the null and returns B. A negative index never reaches 0 and ends in the
        // range error, which reads the argument again because i has changed.
        int64_t i = c.Int(0);
        for (const QPointer<QObject>& o : comp.Owned)
            if (o && i-- == 0) {
                c.Result = WrapComponent(c, TScriptComponent::Of(o));
                return;
            }
        ThrowError(TScriptErrorKind::Range, "List index out of bounds (" + std::to_string(c.Int(0)) + ")");
    });
    cc.Method("function FindComponent(const AName: string): TComponent", [](TScriptCall& c) {
        auto& comp = Component(c);
        const std::string name = c.Str(0);
        // Searches the directly owned components in creation order, so the first of two equal
        // names wins. An empty name finds nothing; otherwise it would match components that were
        // never named.
        for (const QPointer<QObject>& o : comp.Owned)
            if (TScriptComponent* x = TScriptComponent::Of(o))
                if (!name.empty() && SameName(x->Name, name)) {
                    c.Result = WrapComponent(c, x);
                    return;
                }
        c.Result = TValue::NilObj();
    });
    RegisterStreams(classes, types);
}

} // namespace KtScriptUi
