#!/usr/bin/env python3
"""Makes a ZIP file that is the same, byte for byte, whenever it is made
from the same files: used by tools/release.sh.

    make_zip.py [--dos-names] ARCHIVE DIR

ARCHIVE holds every file and folder under DIR, named by their paths inside
DIR, in name order with each folder before what it holds. Every entry gets
SOURCE_DATE_EPOCH's time (as the ZIP format keeps it, to the even second,
with no time zone: read as UTC), MS-DOS attributes (archive for a file,
directory for a folder) and no extra fields, so neither the clock, the
time zone, the owner nor the umask of the machine that makes it shows.
Files are deflated at the highest level.

--dos-names refuses any name that is not a DOS 8.3 name in upper case."""

import os
import re
import sys
import time
import zipfile

DOS_NAME = re.compile(r"^[A-Z0-9_$~!#%&{}@^'()-]{1,8}(\.[A-Z0-9_$~!#%&{}@^'()-]{1,3})?$")
MSDOS = 0  # the "made by" system whose attributes the entries carry
ATTRIBUTE_ARCHIVE = 0x20
ATTRIBUTE_DIRECTORY = 0x10


def entries(root):
    """(name in the archive, host path, is a folder), in archive order."""
    found = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        relative = os.path.relpath(folder, root)
        prefix = "" if relative == "." else relative.replace(os.sep, "/") + "/"
        if prefix:
            found.append((prefix, folder, True))
        for name in sorted(files):
            found.append((prefix + name, os.path.join(folder, name), False))
    return found


def zip_time():
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    stamp = time.gmtime(max(epoch, 315532800))  # the format starts in 1980
    return stamp[:6]


def make(archive, root, dos_names):
    when = zip_time()
    listed = entries(root)
    if dos_names:
        bad = [name for name, _, _ in listed if not all(DOS_NAME.match(part) for part in name.rstrip("/").split("/"))]
        if bad:
            sys.exit("make_zip.py: not DOS 8.3 upper-case names: %s" % ", ".join(bad))
    with zipfile.ZipFile(archive, "w") as out:
        for name, path, is_folder in listed:
            info = zipfile.ZipInfo(name, date_time=when)
            info.create_system = MSDOS
            if is_folder:
                info.external_attr = ATTRIBUTE_DIRECTORY
                out.writestr(info, b"", compress_type=zipfile.ZIP_STORED)
            else:
                info.external_attr = ATTRIBUTE_ARCHIVE
                with open(path, "rb") as f:
                    out.writestr(info, f.read(), compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)


def main(argv):
    dos_names = "--dos-names" in argv
    args = [a for a in argv[1:] if a != "--dos-names"]
    if len(args) != 2 or not os.path.isdir(args[1]):
        sys.exit(__doc__)
    make(args[0], args[1], dos_names)


if __name__ == "__main__":
    main(sys.argv)
