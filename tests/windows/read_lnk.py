"""Prints the fields of a Windows shortcut (.lnk, the Shell Link format) as name=value lines:
target, name (the description), working_dir, arguments, icon, icon_index."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
assert struct.unpack_from("<I", data, 0)[0] == 0x4C, "not a shell link"
flags = struct.unpack_from("<I", data, 20)[0]
icon_index = struct.unpack_from("<i", data, 56)[0]
at = 0x4C
if flags & 0x1:  # the item id list
    at += 2 + struct.unpack_from("<H", data, at)[0]
fields = {"icon_index": str(icon_index)}
if flags & 0x2:  # the link info, with the local path of the target
    size, _, info_flags, _, base_offset = struct.unpack_from("<5I", data, at)
    if info_flags & 0x1:
        end = data.index(b"\0", at + base_offset)
        fields["target"] = data[at + base_offset:end].decode("latin-1")  # the ANSI code page; our paths are ASCII
    at += size
unicode = bool(flags & 0x80)
for bit, name in ((0x4, "name"), (0x8, "relative_path"), (0x10, "working_dir"), (0x20, "arguments"), (0x40, "icon")):
    if flags & bit:
        count = struct.unpack_from("<H", data, at)[0]
        width = 2 if unicode else 1
        raw = data[at + 2:at + 2 + count * width]
        fields[name] = raw.decode("utf-16-le" if unicode else "latin-1").rstrip("\0")
        at += 2 + count * width
for name in sorted(fields):
    print(f"{name}={fields[name]}")
