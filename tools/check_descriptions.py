#!/usr/bin/env python3
"""Checks the device database and description files of a data folder.

It reads devices.list and every description the way the program does
(line rules, keyword table, sub-item rule, include lookup across the device)
and then checks what the language itself cannot: addresses are integers and
unique within a type, every DEFAULT converts to a register value in range
through the value coding, list defaults name a list entry, coefficient
references name existing parameters, OSCILL/INFO name described registers.

Usage: tools/check_descriptions.py [data folder] [--keywords] [--status]
                                   [--cli PATH]
Exit status 1 when an error was found. Packed (.jam) descriptions are read
through "PATH unpack" when --cli names a built korvatune-cli, else skipped.
"""

import os
import subprocess
import sys

KEYWORDS = ["INCLUDE", "GROUP", "PARAM", "ADDR", "EADDR", "TITLE", "RUS", "MODE", "MIN",
            "MAX", "DECIMAL", "A", "B", "DEFAULT", "CHANGE", "REM", "REMR", "UNITS",
            "UNITSR", "HIDDEN", "SIGNED", "UNSIGNED", "LIST", "ITEM", "SUBITEM", "MASK",
            "TERM", "BIT", "LABEL", "HELP", "OSCILL", "INFO", "DEVICE", "SCRIPT", "VRANGE",
            "IDENT", "ICON", "VALUE", "VA", "MOTORDATA", "COMALERT"]


class ParseError(Exception):
    pass


class ConvError(Exception):
    pass


def trim_bytes(b):
    i, j = 0, len(b)
    while i < j and b[i] <= 32:
        i += 1
    while j > i and b[j - 1] <= 32:
        j -= 1
    return b[i:j]


def to_int(text):
    t = text
    neg = False
    body = t
    if body[:1] in ("-", "+"):
        neg = body[0] == "-"
        body = body[1:]
    try:
        if body[:2].lower() == "0x":
            v = int(body[2:], 16)
        elif body[:1] == "$":
            v = int(body[1:], 16)
        else:
            if not body.isdigit():
                raise ValueError
            v = int(body, 10)
    except ValueError:
        raise ConvError('"%s" is an invalid integer' % text)
    return -v if neg else v


def to_float(text):
    try:
        if text.strip() != text or text == "":
            raise ValueError
        return float(text)
    except ValueError:
        raise ConvError('"%s" is an invalid float' % text)


class Sub:
    def __init__(self):
        self.value = -1
        self.text = ""
        self.rus = ""


class Item:
    def __init__(self):
        self.value = 0
        self.text = ""
        self.rus = ""
        self.subs = []


class Param:
    def __init__(self, name, origin):
        self.name = name
        self.origin = origin
        self.title = ""
        self.rus = ""
        self.addr = ""
        self.mode = ""
        self.mn = ""
        self.mx = ""
        self.decimal = 0
        self.default = ""
        self.change = ""
        self.rem = self.remr = self.units = self.unitsr = ""
        self.a = "1"
        self.b = "0"
        self.scaled = 0
        self.signed = False
        self.motor = ""
        self.hidden = False
        self.comalert = False
        self.items = []

    def set_mode(self, m):
        if m != self.mode:
            self.mode = m
            if m in ("SLIST", "DLIST", "BIT", "INT"):
                self.scaled = 0
            elif m == "FLOAT":
                self.scaled = 1

    def set_decimal(self, n):
        if n != self.decimal:
            self.decimal = n
            self.scaled = 1

    def set_a(self, t):
        if t != self.a:
            self.a = t
            self.scaled = 1

    def set_b(self, t):
        if t != self.b:
            self.b = t
            self.scaled = 1


class Group:
    def __init__(self, name):
        self.name = name
        self.title = ""
        self.rus = ""
        self.hidden = False
        self.params = []


class Device:
    def __init__(self, name):
        self.name = name
        self.title = ""
        self.rus = ""
        self.groups = []
        self.icon = ""
        self.script = ""
        self.help = ""
        self.oscill = ""
        self.info = ""
        self.vrange = 0
        self.idents = []

    def find_param(self, name):
        for g in self.groups:
            for p in g.params:
                if p.name == name:
                    return g, p
        return None, None

    def params(self):
        for g in self.groups:
            for p in g.params:
                yield g, p


class Parser:
    def __init__(self, datadir, fname, data, device, used, chain):
        self.datadir = datadir
        self.fname = fname
        self.data = data
        self.dev = device
        self.used = used
        self.chain = chain
        self.group = self.param = self.item = self.sub = None
        self.line = 0

    def lines(self):
        pos = 0
        n = len(self.data)
        while pos < n:
            end = self.data.find(b"\n", pos)
            last = end < 0
            raw = self.data[pos:] if last else self.data[pos:end]
            pos = n if last else end + 1
            if not last:
                self.line += 1
            b = bytes(c for c in raw if c >= 32)
            b = trim_bytes(b)
            if not b or b[:1] == b"#":
                continue
            yield b

    def error(self, msg):
        raise ParseError("Error in line %d : %s in file %s" % (self.line, msg, self.fname))

    def need_param(self):
        if self.param is None:
            self.error("Parameter must be defined first.")

    def need_item(self):
        self.need_param()
        if self.item is None:
            self.error("Paremeter item must be defined first.")

    def select_group(self, name):
        for g in self.dev.groups:
            if g.name == name:
                return g
        g = Group(name)
        self.dev.groups.append(g)
        return g

    def sub_rule(self, value):
        self.need_item()
        s = Sub()
        self.item.subs.append(s)
        self.sub = s
        L, sep, R = value.partition(":")
        s.value = to_int(L.strip())
        R1 = R.partition(":")[0].strip()
        if R1 and R1.isdigit():
            s.text = R
        else:
            s.text = L + " : " + R

    def parse(self):
        for b in self.lines():
            try:
                text = b.decode("utf-8")
            except UnicodeDecodeError:
                self.error("text is not UTF-8")
            key, _, value = text.partition("=")
            self.used[key] = self.used.get(key, 0) + 1
            self.apply(key, value)

    def apply(self, key, value):
        p = self.param
        if key == "INCLUDE":
            self.include(value)
            self.param = None
        elif key == "GROUP":
            self.group = self.select_group(value)
            self.param = self.item = self.sub = None
        elif key == "PARAM":
            g, found = self.dev.find_param(value)
            if found is not None:
                self.param, self.group = found, g
            else:
                if self.group is None:
                    self.group = self.select_group("?")
                self.param = Param(value, self.fname)
                self.group.params.append(self.param)
            self.item = self.sub = None
        elif key == "ADDR":
            self.need_param()
            p.addr = value
        elif key == "EADDR":
            self.need_param()
        elif key == "TITLE":
            if p is not None:
                p.title = value
            elif self.group is not None:
                self.group.title = value
            else:
                self.dev.title = value
        elif key == "RUS":
            if self.sub is not None:
                self.need_param()
                self.sub.rus = value
            elif self.item is not None:
                self.need_param()
                self.item.rus = value
            elif p is not None:
                p.rus = value
            elif self.group is not None:
                self.group.rus = value
            else:
                self.dev.rus = value
        elif key == "MODE":
            self.need_param()
            if value.strip():
                p.set_mode(value)
        elif key == "MIN":
            self.need_param()
            p.mn = value
        elif key == "MAX":
            self.need_param()
            p.mx = value
        elif key == "DECIMAL":
            self.need_param()
            if value.strip():
                p.set_decimal(to_int(value.strip()))
        elif key == "A":
            self.need_param()
            p.set_a(value.strip())
        elif key == "B":
            self.need_param()
            p.set_b(value.strip())
        elif key == "DEFAULT":
            self.need_param()
            p.default = value if value.strip() else ""
        elif key == "CHANGE":
            self.need_param()
            if value.strip():
                p.change = value.upper()
        elif key in ("REM", "REMR", "UNITS", "UNITSR"):
            self.need_param()
            setattr(p, key.lower(), value)
        elif key == "HIDDEN":
            if p is not None:
                p.hidden = True
            elif self.group is not None:
                self.group.hidden = True
        elif key in ("SIGNED", "UNSIGNED"):
            self.need_param()
            p.signed = key == "SIGNED"
        elif key in ("LIST", "ITEM"):
            self.need_param()
            it = Item()
            it.text = value
            p.items.append(it)
            self.item, self.sub = it, None
        elif key in ("SUBITEM", "TERM"):
            self.sub_rule(value)
        elif key in ("MASK", "BIT"):
            self.need_param()
            it = Item()
            L, _, R = value.partition(":")
            it.value = to_int(L.strip())
            it.text = R
            p.items.append(it)
            self.item, self.sub = it, None
        elif key == "LABEL":
            self.need_item()
            self.item.text = value
        elif key == "HELP":
            self.dev.help = value
        elif key == "OSCILL":
            self.dev.oscill = value
        elif key == "INFO":
            self.dev.info = value
        elif key == "DEVICE":
            self.dev.title = value
        elif key == "SCRIPT":
            self.dev.script = value.strip()
        elif key == "VRANGE":
            self.dev.vrange = to_int(value if value else ".")
        elif key == "IDENT":
            self.dev.idents.append(value)
        elif key == "ICON":
            self.dev.icon = value
        elif key in ("VALUE", "VA"):
            pass
        elif key == "MOTORDATA":
            self.need_param()
            p.motor = value if value else "."
        elif key == "COMALERT":
            self.need_param()
            p.comalert = True
        else:
            self.error('Unknown token "%s" in file %s' % (key, self.fname))

    def include(self, name):
        path = os.path.join(self.datadir, name + ".param")
        if not os.path.exists(path):
            path = os.path.join(self.datadir, name + ".jam")
        if name in self.chain:
            raise ParseError("include cycle through %s" % name)
        if path.endswith(".jam"):
            raise ParseError("included file %s is packed; not checked here" % name)
        with open(path, "rb") as f:
            data = f.read()
        sub = Parser(self.datadir, name, data, self.dev, self.used, self.chain + [name])
        sub.parse()


def sort_subs(dev):
    for _, p in dev.params():
        for it in p.items:
            it.subs.sort(key=lambda s: s.value)


class Coder:
    """Default register values through the value coding, references included."""

    def __init__(self, dev):
        self.dev = dev
        self.cache = {}
        self.busy = set()

    def raw_of(self, name):
        if name in self.cache:
            return self.cache[name]
        _, p = self.dev.find_param(name)
        if p is None or name in self.busy:
            return None
        self.busy.add(name)
        try:
            r = self.text_to_raw(p, p.default if p.default else "0")
        except ConvError:
            r = None
        self.busy.discard(name)
        self.cache[name] = r
        return r

    def coef(self, p, text):
        if text == "":
            return 1.0
        c = text[0]
        if c == "-" or c.isdigit():
            return to_float(text)
        if c == "[":
            if not text.endswith("]"):
                raise ConvError("Invalid item definition in " + p.name)
            r = self.raw_of(text[1:-1])
            if r is None:
                raise ConvError("Error getting parameter " + text[1:-1])
            return float(r)
        if c == "@":
            pieces = text[1:].split(",")
            if pieces and pieces[-1] == "":
                pieces.pop()
            result = "0"
            if pieces and pieces[0].upper() == "SEL":
                sel = pieces[1].upper()
                result = pieces[2]
                v = self.raw_of(sel)
                if v is None:
                    raise ConvError("selector %s of %s is not a parameter" % (sel, p.name))
                for piece in pieces[3:]:
                    if "=" not in piece:
                        continue
                    k, _, val = piece.partition("=")
                    if ":" in k:
                        lo, _, hi = k.partition(":")
                        if to_int(lo) <= v <= to_int(hi):
                            result = val
                            break
                    elif to_int(k) == v:
                        result = val
                        break
            return to_float(result)
        return 1.0

    def text_to_raw(self, p, text):
        a = self.coef(p, p.a)
        b = self.coef(p, p.b)
        t = text.strip()
        v = to_int(t) if p.scaled == 0 else to_float(t)
        if a == 0:
            raise ConvError("division by zero")
        x = round((v - b) / a)
        lo, hi = (-32768, 32767) if p.signed else (0, 65535)
        if not lo <= x <= hi:
            raise ConvError("%s gives %d, outside %d..%d" % (text, x, lo, hi))
        return x & 0xFFFF

    def number(self, p, text):
        t = text.strip()
        return to_int(t) if p.scaled == 0 else to_float(t)


def unpacked_bytes(cli, path):
    """The text of a packed file, through the program's own unpacker."""
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "plain.param")
        subprocess.check_call([cli, "unpack", path, out])
        with open(out, "rb") as f:
            return f.read()


def load_device(datadir, name, used, cli=None):
    path = os.path.join(datadir, name + ".param")
    if not os.path.exists(path):
        jam = os.path.join(datadir, name + ".jam")
        if not os.path.exists(jam):
            return None, "missing"
        if cli is None:
            return None, "packed"
        data = unpacked_bytes(cli, jam)
    else:
        with open(path, "rb") as f:
            data = f.read()
    dev = Device(name)
    Parser(datadir, name, data, dev, used, [name]).parse()
    dev.groups = [g for g in dev.groups if g.params]
    sort_subs(dev)
    return dev, None


def check_device(dev, datadir, errors, warnings):
    coder = Coder(dev)
    seen = {}
    for g, p in dev.params():
        where = "%s: %s" % (dev.name, p.name)
        try:
            a = to_int(p.addr.strip())
        except ConvError as e:
            errors.append("%s: address %r: %s" % (where, p.addr, e))
            continue
        if not 0 <= a <= 65535:
            errors.append("%s: address %d out of range" % (where, a))
        if a in seen:
            errors.append("%s: address %d also used by %s" % (where, a, seen[a]))
        seen[a] = p.name
        if not p.title:
            errors.append("%s: no title" % where)
        if not p.rus:
            warnings.append("%s: no Russian title" % where)
        if p.default == "":
            warnings.append("%s: no DEFAULT" % where)
            continue
        try:
            raw = coder.text_to_raw(p, p.default)
        except ConvError as e:
            errors.append("%s: DEFAULT %r: %s" % (where, p.default, e))
            continue
        try:
            d = coder.number(p, p.default)
            if p.mn and coder.number(p, p.mn) > d:
                errors.append("%s: DEFAULT %s below MIN %s" % (where, p.default, p.mn))
            if p.mx and coder.number(p, p.mx) < d:
                errors.append("%s: DEFAULT %s above MAX %s" % (where, p.default, p.mx))
        except ConvError as e:
            errors.append("%s: MIN/MAX: %s" % (where, e))
        if p.mode in ("SLIST", "DLIST", "BIT") and not p.items:
            errors.append("%s: %s without items" % (where, p.mode))
        if p.mode == "SLIST":
            values = [s.value for it in p.items for s in it.subs]
            if len(values) != len(set(values)):
                errors.append("%s: duplicate list values" % where)
            if raw not in values:
                errors.append("%s: DEFAULT %s is not a list entry" % (where, p.default))
        elif p.mode == "DLIST":
            r = raw
            for it in reversed(p.items):
                for s in reversed(it.subs):
                    if s.value <= r:
                        r -= s.value
                        break
            if r != 0:
                errors.append("%s: DEFAULT %s does not split into list entries" % (where, p.default))
        elif p.mode == "BIT":
            allmask = 0
            for it in p.items:
                allmask |= it.value
                for s in it.subs:
                    if s.value & ~it.value:
                        errors.append("%s: field value 0x%X outside mask 0x%X" % (where, s.value, it.value))
            if raw & ~allmask:
                errors.append("%s: DEFAULT sets bits outside every mask" % where)
        for it in p.items:
            for s in it.subs:
                if s.rus and ":" in s.text and ":" not in s.rus:
                    warnings.append("%s: Russian list text without number" % where)
    for key, text in (("OSCILL", dev.oscill), ("INFO", dev.info)):
        for piece in [x for x in text.split(",") if x.strip()]:
            try:
                a = to_int(piece.strip() if key == "INFO" else piece)
            except ConvError as e:
                errors.append("%s: %s: %s" % (dev.name, key, e))
                continue
            if a not in seen:
                errors.append("%s: %s address %s names no parameter" % (dev.name, key, piece))
    if dev.script and not os.path.exists(os.path.join(datadir, dev.script + ".pp")):
        errors.append("%s: script %s.pp missing" % (dev.name, dev.script))
    return seen


def main():
    argv = sys.argv[1:]
    cli = None
    if "--cli" in argv:
        i = argv.index("--cli")
        cli = argv[i + 1]
        del argv[i:i + 2]
    args = [a for a in argv if not a.startswith("--")]
    here = os.path.dirname(os.path.abspath(__file__))
    datadir = args[0] if args else os.path.join(here, "..", "runtime", "data")
    errors, warnings = [], []
    used = {}
    sections = []
    current = None
    with open(os.path.join(datadir, "devices.list"), "rb") as f:
        for raw in f.read().split(b"\n"):
            b = trim_bytes(bytes(c for c in raw if c >= 32))
            if not b or b[:1] == b"#":
                continue
            line = b.decode("utf-8")
            key, _, value = line.partition("=")
            key = key.upper()
            if key == "SECTION":
                current = [value, []]
                sections.append(current)
            elif key == "DEVICE" and current is not None:
                current[1].append(value)
            elif key == "ICON":
                pass
            else:
                errors.append("devices.list: Invalid line " + line)
    for sname, types in sections:
        print("SECTION %s" % sname)
        for t in types:
            try:
                dev, why = load_device(datadir, t, used, cli)
            except (ParseError, ConvError, OSError, subprocess.CalledProcessError) as e:
                errors.append("%s: %s" % (t, e))
                continue
            if dev is None:
                (warnings if why == "packed" else errors).append("%s: description %s" % (t, why))
                print("  %-8s (%s)" % (t, why))
                continue
            seen = check_device(dev, datadir, errors, warnings)
            count = sum(len(g.params) for g in dev.groups)
            hidden = sum(1 for _, p in dev.params() if p.hidden)
            tags = sorted(p.motor for _, p in dev.params() if p.motor)
            print("  %-8s %3d parameters, %2d groups (%d hidden), %d hidden parameters, icon %s,"
                  " VRANGE %d, motor tags %s" % (
                      t, count, len(dev.groups), sum(1 for g in dev.groups if g.hidden), hidden,
                      dev.icon, dev.vrange, ",".join(tags)))
            if "--status" in sys.argv:
                for n in ("OUT_FREQ", "OUT_CURRENT", "DC_VOLTAGE", "STATUS_WORD",
                          "CONTROL_WORD", "FREQ_REF"):
                    _, p = dev.find_param(n)
                    if p is not None:
                        print("      %-13s addr %-6s (%d)" % (n, p.addr, to_int(p.addr)))
            icon = dev.icon if dev.icon else None
            if icon is not None:
                imgdir = os.path.join(datadir, "..", "images")
                if not any(os.path.exists(os.path.join(imgdir, icon + e))
                           for e in (".png", ".jpg", ".jpeg")):
                    errors.append("%s: picture %s.png missing" % (t, icon))
    if "--keywords" in sys.argv:
        missing = [k for k in KEYWORDS if k not in used]
        print("keywords not used:", " ".join(missing) if missing else "none")
        extra = [k for k in used if k not in KEYWORDS]
        if extra:
            errors.append("unknown keys: " + " ".join(extra))
    for w in warnings:
        print("warning:", w)
    for e in errors:
        print("ERROR:", e)
    print("%d errors, %d warnings" % (len(errors), len(warnings)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
