"""Python's plistlib as an oracle for the property-list engine tests.

  plist_oracle.py dump FILE           prints the canonical text of FILE
  plist_oracle.py write FORMAT FILE   writes the value table (xml or binary)
                                      to FILE and prints the canonical text
                                      of what FILE holds

The canonical text is the one the C++ tests make: s<utf8 hex> i<n> T F
r<double bits hex or nan> d<whole seconds since 2001> x<hex> [a,b]
{k:v,...} with keys sorted by their text.
"""
import datetime
import math
import plistlib
import struct
import sys

EPOCH = datetime.datetime(2001, 1, 1)


def canonical(v):
    if isinstance(v, bool):
        return "T" if v else "F"
    if isinstance(v, int):
        return "i%d" % v
    if isinstance(v, float):
        return "rnan" if math.isnan(v) else "r" + struct.pack(">d", v).hex()
    if isinstance(v, str):
        return "s" + v.encode("utf-8", "surrogatepass").hex()
    if isinstance(v, bytes):
        return "x" + v.hex()
    if isinstance(v, datetime.datetime):
        return "d%d" % math.floor((v.replace(tzinfo=None) - EPOCH).total_seconds())
    if isinstance(v, list):
        return "[" + ",".join(canonical(x) for x in v) + "]"
    if isinstance(v, dict):
        return "{" + ",".join(sorted(canonical(k) + ":" + canonical(x) for k, x in v.items())) + "}"
    raise TypeError(type(v))


TABLE = {
    "empty array": [],
    "empty dict": {},
    "text": ["plain", "", "caf\u00e9", "\U0001F600 non-BMP", "&<>]]> \"'", "line\nbreak\ttab",
             "\ufeffab", "\ufeff", "a\ufeffb"],
    "integers": [0, 1, -1, 255, 256, 65535, 65536, 2**31 - 1, -2**31, 2**32, 2**63 - 1, -2**63],
    "reals": [0.0, -0.0, 1.5, 5e-324, 1e308, float("inf"), float("-inf")],
    "dates": [datetime.datetime(2001, 1, 1), datetime.datetime(1970, 1, 1, 0, 0, 1),
              datetime.datetime(2026, 12, 12, 15, 53, 21)],
    "data": [b"", b"\x00\xff", bytes(range(256)) * 3],
    "booleans": [True, False],
    "Key": 1,
    "key": 2,
    "marked keys": {"k": 2, "\ufeffk": 1},
    "nested": {"a": {"b": [{"c": [1, [2, [3]]]}]}},
}

if __name__ == "__main__":
    if sys.argv[1] == "dump":
        with open(sys.argv[2], "rb") as f:
            print(canonical(plistlib.load(f)))
    else:
        fmt = plistlib.FMT_XML if sys.argv[2] == "xml" else plistlib.FMT_BINARY
        with open(sys.argv[3], "wb") as f:
            plistlib.dump(TABLE, f, fmt=fmt, sort_keys=True)
        # What the file holds, as plistlib reads it back (its binary writer
        # merges 0.0 and -0.0, which compare equal in Python).
        with open(sys.argv[3], "rb") as f:
            print(canonical(plistlib.load(f)))
