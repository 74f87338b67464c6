"""brenmoor254 for Python pages.

Objects are created by programmatic identifier and their members called by name, in any letter
case, as a script host does:

    import brenmoor254
    a = brenmoor254.CreateObject("brenmoor254.address")
    a.Connection("Driver=SQLite;Database=site.db")
    a.DisplayAddressName("  12 High Street", "Leeds", "west yorkshire")   # a method
    a.LastSql = ""                                                          # a property
    key = brenmoor254.Ref(0)                                                # by reference
    a.AmmendLocation("INDIVIDUAL", 2, key, ...); key.value

Plain values are passed by value; a Ref cell receives what the member writes back. A failure
raises brenmoor254.Error with number, description and source. Values: None is Null, Empty and
Missing (an optional argument left out) and Nothing are singletons, dates are datetime, texts str,
whole numbers int (Integer, Byte and Long name a type exactly), Decimal a currency.
"""

import ctypes
import datetime
import decimal

from . import _native
from ._native import library_path, use_library

__all__ = ["CreateObject", "CallByName", "VbMethod", "VbGet", "VbLet", "Ref", "Error", "Empty", "Missing", "Nothing", "Integer", "Byte", "Long",
           "TypeName", "query", "create_database", "version", "use_library", "library_path", "Object"]


class Error(Exception):
    """A failed call: the automation error's number, description and source."""

    def __init__(self, number, description, source="brenmoor254"):
        super().__init__(number, description, source)
        self.number = number
        self.description = description
        self.source = source

    def __str__(self):
        return "%d: %s" % (self.number, self.description)


class _Singleton:
    __slots__ = ("_name",)

    def __init__(self, name):
        self._name = name

    def __repr__(self):
        return "brenmoor254." + self._name

    def __bool__(self):
        return False

    def __reduce__(self):
        return self._name


Empty = _Singleton("Empty")      # an uninitialised variant: "" or 0 to the component
Missing = _Singleton("Missing")  # an optional argument left out
Nothing = _Singleton("Nothing")  # no object


class Integer(int):
    """A 16-bit integer: an argument of exactly that type, and how 16-bit results come back."""


class Byte(int):
    """An 8-bit unsigned integer, as Integer."""


class Long(int):
    """A 32-bit integer argument (a plain int in that range is one too)."""


class Ref:
    """A variable passed by reference: the member may write a new value into it."""

    __slots__ = ("value",)

    def __init__(self, value=Empty):
        self.value = value

    def __repr__(self):
        return "Ref(%r)" % (self.value,)


_EPOCH = datetime.datetime(1899, 12, 30)
_DAY_MS = 86400000
_RANGES = {Integer: (-32768, 32767), Byte: (0, 255), Long: (-2147483648, 2147483647)}
_TYPE_TAGS = {Integer: _native.INTEGER, Byte: _native.BYTE, Long: _native.LONG}


def _type_mismatch(value):
    return Error(13, "Type mismatch: a %s cannot be passed to the component" % type(value).__name__)


def _overflow(what):
    return Error(6, "Overflow: " + what)


def _date_serial(value):
    if isinstance(value, datetime.datetime):
        if value.tzinfo is not None:
            raise _type_mismatch(value)
    else:
        value = datetime.datetime(value.year, value.month, value.day)
    delta = value - _EPOCH
    return (delta.days * _DAY_MS + delta.seconds * 1000 + delta.microseconds / 1000.0) / _DAY_MS


def _datetime(serial):
    try:
        ms = round(serial * _DAY_MS)
        return _EPOCH + datetime.timedelta(milliseconds=ms)
    except (OverflowError, ValueError):
        raise _overflow("the date %r has no datetime" % serial) from None


def _set(v, value):
    """Fills a variant (which holds nothing) from a Python value."""
    lib = _native.lib()
    if isinstance(value, str):
        data = value.encode("utf-8", "surrogatepass")
        if lib.brenmoor254_variant_set_string(ctypes.byref(v), data, len(data)) != 0:
            raise MemoryError()
    elif value is None:
        v.type = _native.NULL
    elif value is Empty:
        v.type = _native.EMPTY
    elif value is Missing:
        v.type = _native.MISSING
    elif value is Nothing:
        v.type = _native.OBJECT
        v.value.object = 0
    elif isinstance(value, bool):
        v.type = _native.BOOLEAN
        v.value.boolean = -1 if value else 0
    elif isinstance(value, int):
        kind = type(value)
        if kind in _RANGES:
            low, high = _RANGES[kind]
            if not low <= value <= high:
                raise _overflow("%d is no %s" % (value, kind.__name__))
            v.type = _TYPE_TAGS[kind]
            setattr(v.value, {Integer: "int16", Byte: "byte", Long: "int32"}[kind], int(value))
        elif -2147483648 <= value <= 2147483647:
            v.type = _native.LONG
            v.value.int32 = value
        else:
            try:
                v.value.dbl = float(value)
            except OverflowError:
                raise _overflow("%d is too large a number" % value) from None
            v.type = _native.DOUBLE
    elif isinstance(value, float):
        v.type = _native.DOUBLE
        v.value.dbl = value
    elif isinstance(value, decimal.Decimal):
        try:
            scaled = int(value.scaleb(4).to_integral_value(decimal.ROUND_HALF_EVEN))
        except (ValueError, OverflowError, decimal.InvalidOperation):
            raise _overflow("%s is no currency" % value) from None
        if not -2 ** 63 <= scaled < 2 ** 63:
            raise _overflow("%s is no currency" % value)
        v.type = _native.CURRENCY
        v.value.currency = scaled
    elif isinstance(value, (datetime.datetime, datetime.date)):
        v.type = _native.DATE
        v.value.date = _date_serial(value)
    elif isinstance(value, Object):
        if lib.brenmoor254_variant_set_object(ctypes.byref(v), value._handle) != 0:
            raise Error(91, "Object variable not set")
    else:
        raise _type_mismatch(value)


def _take(v):
    """The Python value of a variant; an object's handle passes to the returned Object."""
    t = v.type
    if t == _native.STRING:
        s = v.value.text
        n = s.length
        return s.data[:n].decode("utf-8", "surrogatepass") if n else ""
    if t == _native.LONG:
        return v.value.int32
    if t == _native.EMPTY:
        return Empty
    if t == _native.NULL:
        return None
    if t == _native.BOOLEAN:
        return v.value.boolean != 0
    if t == _native.OBJECT:
        handle = v.value.object
        if handle == 0:
            return Nothing
        v.type = _native.EMPTY  # the handle now belongs to the Object
        v.value.object = 0
        return Object(handle)
    if t == _native.INTEGER:
        return Integer(v.value.int16)
    if t == _native.DOUBLE:
        return v.value.dbl
    if t == _native.DATE:
        return _datetime(v.value.date)
    if t == _native.BYTE:
        return Byte(v.value.byte)
    if t == _native.CURRENCY:
        return decimal.Decimal(v.value.currency).scaleb(-4)
    if t == _native.MISSING:
        return Missing
    raise Error(13, "Type mismatch: a value of variant type %d" % t)


def _clear(v):
    if v.type in (_native.STRING, _native.OBJECT):
        _native.lib().brenmoor254_variant_clear(ctypes.byref(v))


def _raise(info):
    def text(p):
        return ctypes.string_at(p).decode("utf-8", "surrogatepass") if p else ""
    error = Error(info.number, text(info.description), text(info.source))
    _native.lib().brenmoor254_error_clear(ctypes.byref(info))
    raise error


_names = {}


def _invoke(handle, name, kind, args):
    lib = _native.lib()
    count = len(args)
    # One array holds the arguments and, after them, the result.
    values = (_native.Variant * (count + 1))()
    info = _native.ErrorInfo()
    refs = None
    encoded = _names.get(name)
    if encoded is None:
        encoded = _names[name] = name.encode("utf-8", "surrogatepass")
    try:
        for i in range(count):
            arg = args[i]
            if type(arg) is str:  # the usual case, without the general conversion
                data = arg.encode("utf-8", "surrogatepass")
                if lib.brenmoor254_variant_set_string(ctypes.byref(values[i]), data, len(data)) != 0:
                    raise MemoryError()
            elif isinstance(arg, Ref):
                _set(values[i], arg.value)
                if refs is None:
                    refs = []
                refs.append((i, bytes(values[i])))
            else:
                _set(values[i], arg)
        rc = lib.brenmoor254_invoke(handle, encoded, kind, values, count,
                                    ctypes.byref(values[count]), ctypes.byref(info))
        # What a member wrote before it failed is delivered too.
        if refs:
            for i, before in refs:
                if bytes(values[i]) != before:
                    args[i].value = _take(values[i])
        if rc != 0:
            _raise(info)
        return _take(values[count])
    finally:
        lib.brenmoor254_variant_clear_array(values, count + 1)


_kinds_cache = {}


class Object:
    """An object of the component. Members are called by name: methods as callables, properties as
    attributes; obj(...) calls the default member, and iterating walks NewEnum."""

    __slots__ = ("_handle", "_class", "__weakref__")

    def __init__(self, handle):
        object.__setattr__(self, "_handle", handle)
        object.__setattr__(self, "_class", None)

    def __del__(self):
        handle = getattr(self, "_handle", 0)
        if handle and _native is not None and _native._lib is not None:
            _native._lib.brenmoor254_release(handle)

    def _class_name(self):
        if self._class is None:
            name = _native.Variant()
            info = _native.ErrorInfo()
            try:
                if _native.lib().brenmoor254_class_name(self._handle, ctypes.byref(name), ctypes.byref(info)) != 0:
                    _raise(info)
                object.__setattr__(self, "_class", _take(name))
            finally:
                _clear(name)
        return self._class

    def _kinds(self, member):
        key = (self._class_name(), member)
        kinds = _kinds_cache.get(key)
        if kinds is None:
            out = ctypes.c_int32(0)
            info = _native.ErrorInfo()
            if _native.lib().brenmoor254_member_kinds(self._handle, member.encode("utf-8", "surrogatepass"),
                                                       ctypes.byref(out), ctypes.byref(info)) != 0:
                _raise(info)
            kinds = _kinds_cache[key] = out.value
        return kinds

    def __getattribute__(self, member):
        if member[:1] == "_":
            return object.__getattribute__(self, member)
        kinds = _kinds_cache.get((object.__getattribute__(self, "_class") or self._class_name(), member))
        if kinds is None:
            kinds = self._kinds(member)
        # The handle read once, past this method (every self._... comes through it again).
        handle = object.__getattribute__(self, "_handle")
        if kinds & _native.PROPERTY_GET and not kinds & _native.GET_NEEDS_ARGUMENTS:
            return _invoke(handle, member, _native.PROPERTY_GET, ())
        if kinds & (_native.METHOD | _native.PROPERTY_GET):
            return _Member(self, handle, member, _native.METHOD if kinds & _native.METHOD else _native.PROPERTY_GET)
        raise Error(438, "Object doesn't support this property or method: '%s'" % member)

    def __setattr__(self, member, value):
        if member.startswith("_"):
            raise AttributeError("brenmoor254 objects keep no attributes of their own: " + member)
        _invoke(self._handle, member, _native.PROPERTY_PUT, (value,))

    def __call__(self, *args):
        return _invoke(self._handle, "", _native.METHOD, args)

    def __iter__(self):
        enumerator = _invoke(self._handle, "NewEnum", _native.PROPERTY_GET, ())
        if not isinstance(enumerator, Object):
            raise Error(451, "Object not a collection")
        while _invoke(enumerator._handle, "MoveNext", _native.METHOD, ()):
            yield _invoke(enumerator._handle, "Current", _native.PROPERTY_GET, ())

    def __repr__(self):
        return "<brenmoor254 %s object>" % self._class_name()


class _Member:
    """A member of an object, called with its arguments. It holds the object (so that its handle
    stays live) and the handle itself, read without the object's attribute lookup."""

    __slots__ = ("_object", "_handle", "_name", "_kind")

    def __init__(self, obj, handle, name, kind):
        self._object = obj
        self._handle = handle
        self._name = name
        self._kind = kind

    def __call__(self, *args):
        return _invoke(self._handle, self._name, self._kind, args)

    def __repr__(self):
        return "<member %s of %r>" % (self._name, self._object)


VbMethod, VbGet, VbLet = _native.METHOD, _native.PROPERTY_GET, _native.PROPERTY_PUT


def CallByName(obj, member, call_type, *args):
    """Calls a member whose name is only known at run time: VbMethod (a method, or a property get
    with arguments), VbGet (a property read) or VbLet (a property write of one value)."""
    if not isinstance(obj, Object):
        raise Error(424, "Object required")
    return _invoke(obj._handle, member, call_type, args)


def CreateObject(progid):
    """Creates an object by programmatic identifier, as a page does ("brenmoor254.address")."""
    handle = ctypes.c_uint64(0)
    info = _native.ErrorInfo()
    if _native.lib().brenmoor254_create(progid.encode("utf-8", "surrogatepass"), ctypes.byref(handle),
                                        ctypes.byref(info)) != 0:
        _raise(info)
    return Object(handle.value)


_TYPE_NAMES = [(bool, "Boolean"), (Integer, "Integer"), (Byte, "Byte"), (Long, "Long"), (int, "Long"),
               (float, "Double"), (decimal.Decimal, "Currency"), (datetime.date, "Date"), (str, "String")]


def TypeName(value):
    """The type of a value as pages name it: "String", "Long", ..., or an object's class name."""
    if isinstance(value, Object):
        return value._class_name()
    if value is None:
        return "Null"
    if value is Empty or value is Missing:
        return "Empty" if value is Empty else "Error"
    if value is Nothing:
        return "Nothing"
    for kind, name in _TYPE_NAMES:
        if isinstance(value, kind):
            return name
    raise _type_mismatch(value)


class Rows:
    """The first result set of a statement: column names and rows of values."""

    __slots__ = ("columns", "rows")

    def __init__(self, columns, rows):
        self.columns = columns
        self.rows = rows

    def __iter__(self):
        return iter(self.rows)

    def __len__(self):
        return len(self.rows)

    def __repr__(self):
        return "Rows(%r, %d rows)" % (self.columns, len(self.rows))


def query(sql, connection=None):
    """Runs a statement or batch (T-SQL) through the component's database client, on the given
    connection string or this thread's, and reads its first result set."""
    lib = _native.lib()
    rows = ctypes.c_void_p()
    info = _native.ErrorInfo()
    conn = connection.encode("utf-8", "surrogatepass") if connection else None
    if lib.brenmoor254_query(conn, sql.encode("utf-8", "surrogatepass"), ctypes.byref(rows), ctypes.byref(info)) != 0:
        _raise(info)
    try:
        width = lib.brenmoor254_rows_column_count(rows)
        columns = [lib.brenmoor254_rows_column_name(rows, c).decode("utf-8", "surrogatepass") for c in range(width)]
        out = []
        v = _native.Variant()
        for r in range(lib.brenmoor254_rows_row_count(rows)):
            row = []
            for c in range(width):
                if lib.brenmoor254_rows_value(rows, r, c, ctypes.byref(v)) != 0:
                    raise MemoryError()
                try:
                    row.append(_take(v))
                finally:
                    _clear(v)
            out.append(tuple(row))
        return Rows(columns, out)
    finally:
        lib.brenmoor254_rows_free(rows)


def create_database(path, sample=False, overwrite=False):
    """Writes a new embedded membership database at path (with the demonstration's sample data when
    sample is true); refuses an existing file unless overwrite is true."""
    info = _native.ErrorInfo()
    if _native.lib().brenmoor254_create_database(str(path).encode("utf-8"), 1 if sample else 0,
                                                 1 if overwrite else 0, ctypes.byref(info)) != 0:
        _raise(info)


def version():
    """The component library's version text."""
    return _native.lib().brenmoor254_version().decode("ascii")
