"""Building blocks for the shipped drive description files.

The description files in runtime/data are kept as Python tables here so that
addresses, codings and the bilingual texts of one drive family stay consistent;
make_descriptions.py writes them out as plain .param text. Every file written
is still an ordinary hand-editable description.
"""

CRLF = "\r\n"


class Sub:
    """One named value of a list (SUBITEM / TERM line)."""

    def __init__(self, value, text, rus=None, kw="SUBITEM"):
        self.value = value
        self.text = text
        self.rus = rus
        self.kw = kw

    def lines(self):
        v = self.value if isinstance(self.value, str) else str(self.value)
        out = ["%s=%s:%s" % (self.kw, v, self.text)]
        if self.rus:
            out.append("RUS=%s : %s" % (v, self.rus))
        return out


class Item:
    """One item of a parameter's list: a LIST/ITEM header or a MASK/BIT field."""

    def __init__(self, kw, text, rus=None, mask=None, subs=(), label=None):
        self.kw = kw
        self.text = text
        self.rus = rus
        self.mask = mask
        self.subs = list(subs)
        self.label = label

    def lines(self):
        if self.mask is not None:
            out = ["%s=0x%04X:%s" % (self.kw, self.mask, self.text)]
        else:
            out = ["%s=%s" % (self.kw, self.text)]
        if self.label is not None:
            out.append("LABEL=%s" % self.label)
        if self.rus:
            out.append("RUS=%s" % self.rus)
        for s in self.subs:
            out.extend(s.lines())
        return out


# Units every description uses, as keyword sets for Group.add.
HZ = dict(units="Hz", ur="Гц")
AMP = dict(units="A", ur="А")
VOLT = dict(units="V", ur="В")
SEC = dict(units="s", ur="с")
MSEC = dict(units="ms", ur="мс")
PCT = dict(units="%", ur="%")
KW = dict(units="kW", ur="кВт")
RPM = dict(units="rpm", ur="об/мин")
DEGC = dict(units="°C", ur="°C")
HOUR = dict(units="h", ur="ч")


def add_param(g, name, addr, title, rus, *dicts, eaddr=None, **kw):
    """Adds a parameter with the keyword sets merged in order (later ones
    win); `eaddr`, a function of the address, gives the EADDR text unless one
    is set or it returns None."""
    d = {}
    for x in dicts:
        d.update(x)
    d.update(kw)
    if eaddr is not None and "eaddr" not in d:
        code = eaddr(addr)
        if code:
            d["eaddr"] = code
    return g.add(name, addr, title, rus, **d)


def slist(pairs, head="Values", head_rus="Значения", kw="LIST", sub_kw="SUBITEM"):
    """A single-name list: one item whose sub-items name the raw values."""
    return [Item(kw, head, head_rus,
                 subs=[Sub(v, t, r, sub_kw) for (v, t, r) in pairs])]


def digits(fields, kw="LIST"):
    """A digit-coded list: one item per decimal digit, values are summands.

    A field may carry a short tag (English, Russian) put in front of its
    value names, so the joined list text still tells the digits apart."""
    items = []
    for f in fields:
        head, head_rus, weight, pairs = f[:4]
        tag, tag_rus = (f[4], f[5]) if len(f) > 4 else ("", "")
        items.append(Item(kw, head, head_rus, subs=[
            Sub(v * weight, tag + t, (tag_rus + r) if r else r) for (v, t, r) in pairs]))
    return items


def bit(mask, text, rus, kw="MASK"):
    return Item(kw, text, rus, mask=mask)


def field(mask, text, rus, pairs, kw="MASK"):
    """A masked field of a bit word: sub-item values are already shifted."""
    return Item(kw, text, rus, mask=mask,
                subs=[Sub("0x%04X" % v, t, r) for (v, t, r) in pairs])


class Param:
    def __init__(self, name, addr, title, rus, **kw):
        self.name = name
        self.addr = addr
        self.title = title
        self.rus = rus
        self.kw = kw

    def get(self, key, default=None):
        return self.kw.get(key, default)

    def lines(self, addr_fmt):
        k = self.kw
        out = ["PARAM=%s" % self.name]
        if self.title is not None:
            out.append("TITLE=%s" % self.title)
        if self.rus is not None:
            out.append("RUS=%s" % self.rus)
        if isinstance(self.addr, str):
            out.append("ADDR=%s" % self.addr)
        elif self.addr is not None:
            out.append("ADDR=%s" % addr_fmt(self.addr))
        if "eaddr" in k:
            out.append("EADDR=%s" % k["eaddr"])
        if "mode" in k:
            out.append("MODE=%s" % k["mode"])
        if "dec" in k:
            out.append("DECIMAL=%d" % k["dec"])
        if "a" in k:
            out.append("A=%s" % k["a"])
        if "b" in k:
            out.append("B=%s" % k["b"])
        if k.get("intmode"):
            # the last coding keyword decides: keep integer coding after A
            out.append("MODE=INT")
        if k.get("signed"):
            out.append("SIGNED")
        if k.get("unsigned"):
            out.append("UNSIGNED")
        if "mn" in k:
            out.append("MIN=%s" % k["mn"])
        if "mx" in k:
            out.append("MAX=%s" % k["mx"])
        if "df" in k:
            out.append("DEFAULT=%s" % k["df"])
        if "value" in k:
            out.append("VALUE=%s" % k["value"])
        if "va" in k:
            out.append("VA=%s" % k["va"])
        if "units" in k:
            out.append("UNITS=%s" % k["units"])
        if "ur" in k:
            out.append("UNITSR=%s" % k["ur"])
        if "change" in k:
            out.append("CHANGE=%s" % k["change"])
        if "motor" in k:
            out.append("MOTORDATA=%s" % k["motor"])
        if k.get("comalert"):
            out.append("COMALERT")
        if k.get("hidden"):
            out.append("HIDDEN")
        if "rem" in k:
            out.append("REM=%s" % k["rem"])
        if "remr" in k:
            out.append("REMR=%s" % k["remr"])
        for it in k.get("items", ()):
            out.extend(it.lines())
        return out


class Group:
    def __init__(self, name, title, rus, hidden=False, comment=None):
        self.name = name
        self.title = title
        self.rus = rus
        self.hidden = hidden
        self.comment = comment
        self.params = []

    def add(self, name, addr, title, rus, **kw):
        p = Param(name, addr, title, rus, **kw)
        self.params.append(p)
        return p

    def lines(self, addr_fmt):
        out = [""]
        if self.comment:
            out.append("#" + "-" * 70)
            for c in self.comment.split("\n"):
                out.append("# " + c if c else "#")
            out.append("#" + "-" * 70)
        out.append("GROUP=%s" % self.name)
        if self.title is not None:
            out.append("TITLE=%s" % self.title)
        if self.rus is not None:
            out.append("RUS=%s" % self.rus)
        if self.hidden:
            out.append("HIDDEN")
        for p in self.params:
            out.append("")
            out.extend(p.lines(addr_fmt))
        return out


def hex_addr(a):
    return "0x%04X" % a


def dec_addr(a):
    return str(a)


def fx(dec, signed=False):
    """Fixed-point coding with `dec` decimals and a matching multiplier."""
    a = "1" if dec == 0 else "0." + "0" * (dec - 1) + "1"
    d = {"mode": "FLOAT", "dec": dec, "a": a}
    if signed:
        d["signed"] = True
    return d


def fmt(value, dec):
    return "%.*f" % (dec, value)


def write_file(path, header, body_lines):
    text = CRLF.join(header + body_lines) + CRLF
    with open(path, "wb") as f:
        f.write(text.encode("utf-8"))


def onoff(off_en="Off", on_en="On"):
    return slist([(0, off_en, "Выключено"), (1, on_en, "Включено")])
