#!/usr/bin/env python3
"""An independent writer of Dialtrove archives for the tests: encodes the
entries with struct and packs them with the zip command line tool (zip -P),
so the program's reader meets files it did not write itself.

usage: make_archives.py FOLDER  -- writes the fixture files into FOLDER."""
import hashlib
import os
import struct
import subprocess
import sys

ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"
NULL_INT = -2147483648
NULL_REAL = -1.7e308


def digest(data: bytes) -> str:
    value = int.from_bytes(hashlib.md5(data).digest(), "little")
    return "".join(ALPHABET[(value >> (5 * i)) & 31] for i in range(25))


def integer(v):
    return struct.pack("<i", NULL_INT if v is None else v)


def real(v):
    return struct.pack("<d", NULL_REAL if v is None else v)


def string(v, enc="cp1251"):
    if v is None:
        return struct.pack("<i", -1)
    b = v.encode(enc) if isinstance(v, str) else v
    return struct.pack("<i", len(b)) + b


def record(c, enc="cp1251"):
    (dt, dur, tel, raw, vat, ext, pin, pulses, circuit, trunk, ctype) = c
    return (real(dt) + integer(dur) + string(tel, enc) + real(raw) + real(vat) + string(ext, enc)
            + string(pin, enc) + integer(pulses) + integer(circuit) + integer(trunk)
            + string(ctype, enc))


CALLS = [
    (46000.25, 65, "0888123456", 0.12, 0.024, "101", None, 2, 1, 3, "O"),
    (46000.5, None, None, None, None, "102", "7777", None, None, None, None),
    (46000.75, 0, "", 1.5, 0.3, "101", "7777", 0, 0, 0, ""),
]
DIR_EXT = ["101\0Иван Петров\0Продажи", "102\0\0<New>"]
DIR_PIN = ["7777\0Мария\0Продажи"]


def header(version="002", count=3, older=False, enc="cp1251"):
    h = string(version, "latin-1") + real(46010.5) + real(46000.0) + real(46001.0)
    h += integer(count) + integer(65) + real(1.62) + real(0.324) + integer(2)
    n = 5 if older else 9
    for i in range(n):
        h += string(None if i else "True,0,True,True,101,102", enc)
    for i in range(n):
        h += string(None if i else "EXT_CODE in ('101','102')", enc)
    h += string("Проба independent", enc)
    return h


def pack(folder, name, key, entries):
    work = os.path.join(folder, name + ".d")
    os.makedirs(work, exist_ok=True)
    files = []
    for entry, data in entries:
        with open(os.path.join(work, entry), "wb") as f:
            f.write(data)
        files.append(entry)
    target = os.path.abspath(os.path.join(folder, name))
    if os.path.exists(target):
        os.remove(target)
    subprocess.run(["zip", "-q", "-9", "-X", "-P", digest(key.encode("latin-1")), "-z", target] + files,
                   cwd=work, input=key.encode("latin-1"), check=True)


def main():
    folder = sys.argv[1]
    calls = b"".join(record(c) for c in CALLS)
    ext = b"".join(string(s) for s in DIR_EXT)
    pin = b"".join(string(s) for s in DIR_PIN)
    key = "Independent key 0042"
    pack(folder, "independent.dtz", key,
         [("CALL001", calls), ("EXTENSION", ext), ("PIN_CODE", pin), ("config", header())])
    # Older layout: five filters.
    pack(folder, "older.dtz", key,
         [("CALL001", calls), ("EXTENSION", ext), ("PIN_CODE", pin),
          ("config", header("2.0 beta 7", older=True))])
    pack(folder, "truncated.dtz", key,
         [("CALL001", calls[:-3]), ("EXTENSION", ext), ("PIN_CODE", pin), ("config", header())])
    pack(folder, "nopin.dtz", key,
         [("CALL001", calls), ("EXTENSION", ext), ("config", header())])
    pack(folder, "unknown.dtz", key,
         [("CALL001", calls), ("EXTENSION", ext), ("PIN_CODE", pin), ("config", header("004"))])
    with open(os.path.join(folder, "notzip.dtz"), "wb") as f:
        f.write(b"PK\x03\x04 this is not really an archive" * 10)


if __name__ == "__main__":
    main()
