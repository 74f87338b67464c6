"""The C interface of libbrenmoor254.so.1, declared for ctypes (include/brenmoor254/brenmoor254.h)."""

import ctypes
import os
import pathlib
import threading

EMPTY, NULL, INTEGER, LONG, DOUBLE, CURRENCY, DATE, STRING, OBJECT, MISSING, BOOLEAN, BYTE = (
    0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 17)
METHOD, PROPERTY_GET, PROPERTY_PUT, GET_NEEDS_ARGUMENTS = 1, 2, 4, 8

LIBRARY_NAME = "libbrenmoor254.so.1"


class String(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("length", ctypes.c_size_t)]


class Text(ctypes.Structure):
    """The same bytes as String, the pointer typed so that slicing it reads them (data[:length]
    makes the bytes object without a call through the foreign-function layer)."""
    _fields_ = [("data", ctypes.POINTER(ctypes.c_char)), ("length", ctypes.c_size_t)]


class Value(ctypes.Union):
    _fields_ = [("int16", ctypes.c_int16), ("int32", ctypes.c_int32), ("dbl", ctypes.c_double),
                ("currency", ctypes.c_int64), ("date", ctypes.c_double), ("boolean", ctypes.c_int16),
                ("byte", ctypes.c_uint8), ("string", String), ("object", ctypes.c_uint64),
                ("text", Text)]


class Variant(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int32), ("value", Value)]


class ErrorInfo(ctypes.Structure):
    _fields_ = [("number", ctypes.c_int32), ("description", ctypes.c_void_p), ("source", ctypes.c_void_p)]


_SIGNATURES = {
    "brenmoor254_version": (ctypes.c_char_p, []),
    "brenmoor254_variant_clear": (None, [ctypes.POINTER(Variant)]),
    "brenmoor254_variant_clear_array": (None, [ctypes.POINTER(Variant), ctypes.c_size_t]),
    "brenmoor254_variant_set_string": (ctypes.c_int32, [ctypes.POINTER(Variant), ctypes.c_char_p, ctypes.c_size_t]),
    "brenmoor254_variant_set_object": (ctypes.c_int32, [ctypes.POINTER(Variant), ctypes.c_uint64]),
    "brenmoor254_error_clear": (None, [ctypes.POINTER(ErrorInfo)]),
    "brenmoor254_create": (ctypes.c_int32, [ctypes.c_char_p, ctypes.POINTER(ctypes.c_uint64),
                                            ctypes.POINTER(ErrorInfo)]),
    "brenmoor254_object_dup": (ctypes.c_int32, [ctypes.c_uint64, ctypes.POINTER(ctypes.c_uint64),
                                                ctypes.POINTER(ErrorInfo)]),
    "brenmoor254_release": (None, [ctypes.c_uint64]),
    "brenmoor254_invoke": (ctypes.c_int32, [ctypes.c_uint64, ctypes.c_char_p, ctypes.c_int32,
                                            ctypes.POINTER(Variant), ctypes.c_size_t, ctypes.POINTER(Variant),
                                            ctypes.POINTER(ErrorInfo)]),
    "brenmoor254_member_kinds": (ctypes.c_int32, [ctypes.c_uint64, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int32),
                                                  ctypes.POINTER(ErrorInfo)]),
    "brenmoor254_class_name": (ctypes.c_int32, [ctypes.c_uint64, ctypes.POINTER(Variant),
                                                ctypes.POINTER(ErrorInfo)]),
    "brenmoor254_query": (ctypes.c_int32, [ctypes.c_char_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p),
                                           ctypes.POINTER(ErrorInfo)]),
    "brenmoor254_rows_column_count": (ctypes.c_size_t, [ctypes.c_void_p]),
    "brenmoor254_rows_column_name": (ctypes.c_char_p, [ctypes.c_void_p, ctypes.c_size_t]),
    "brenmoor254_rows_row_count": (ctypes.c_size_t, [ctypes.c_void_p]),
    "brenmoor254_rows_value": (ctypes.c_int32, [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_size_t,
                                                ctypes.POINTER(Variant)]),
    "brenmoor254_rows_free": (None, [ctypes.c_void_p]),
    "brenmoor254_create_database": (ctypes.c_int32, [ctypes.c_char_p, ctypes.c_int, ctypes.c_int,
                                                     ctypes.POINTER(ErrorInfo)]),
}

_lock = threading.Lock()
_lib = None
_path = None
_chosen = None


def use_library(path):
    """Names the library file to load; call it before the first object is created."""
    global _chosen
    with _lock:
        if _lib is not None and str(path) != _path:
            raise RuntimeError("brenmoor254: the library is loaded already, from " + _path)
        _chosen = str(path)


def _candidates():
    """The library named by use_library or BRENMOOR254_LIBRARY; else the build tree's, when the
    package is the source tree's; else the loader's search (LD_LIBRARY_PATH, the system folders)."""
    named = _chosen or os.environ.get("BRENMOOR254_LIBRARY")
    if named:
        return [named]
    tree = pathlib.Path(__file__).resolve().parent.parent.parent / "build" / LIBRARY_NAME
    return ([str(tree)] if tree.is_file() else []) + [LIBRARY_NAME]


def lib():
    """The loaded library, loaded on first use."""
    global _lib, _path
    if _lib is not None:
        return _lib
    with _lock:
        if _lib is not None:
            return _lib
        tried = []
        for candidate in _candidates():
            try:
                loaded = ctypes.CDLL(candidate)
            except OSError as e:
                tried.append("%s (%s)" % (candidate, e))
                continue
            for name, (restype, argtypes) in _SIGNATURES.items():
                function = getattr(loaded, name)
                function.restype = restype
                function.argtypes = argtypes
            _path = candidate
            _lib = loaded
            return _lib
        raise OSError("brenmoor254: cannot load the component library; tried " + "; ".join(tried))


def library_path():
    """The file (or name) the library was loaded from."""
    lib()
    return _path
