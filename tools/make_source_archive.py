#!/usr/bin/env python3
"""Makes the source archive, a .tar.gz that is the same, byte for byte,
whenever it is made from the same sources: used by tools/release.sh.

    make_source_archive.py ROOT ARCHIVE PREFIX

The archive holds the source files of the tree at ROOT under the folder
PREFIX: in a git clone (ROOT the top of its work tree) the files git
tracks, as they are in the tree; in a tree unpacked from an archive, the
files its MANIFEST lists. Beside them it writes two files of its own, which
a tree without git builds from:
  MANIFEST           those files' names, one a line
  SOURCE_DATE_EPOCH  the release's time, in seconds since 1970 (from the
                     environment variable of that name, which must be set)
Entries go in name order, each folder before what it holds; every one has
that time, owner and group 0 with no names, and mode 0755 (a folder, or a
file its owner may run) or 0644. The gzip header holds the same time and no
file name.

In a git clone whose tree differs from its last commit, a note on standard
error says so: the archive holds the tree's files, not the commit's."""

import gzip
import io
import os
import subprocess
import sys
import tarfile

MANIFEST = "MANIFEST"
EPOCH_FILE = "SOURCE_DATE_EPOCH"
# The two files the archive adds: never taken from the list itself.
WRITTEN = (MANIFEST, EPOCH_FILE)


def git(root, *args):
    return subprocess.run(["git", "-C", root] + list(args), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)


def is_git_clone(root):
    """Whether root is the top of a git work tree (not a folder inside some
    other repository, such as a packager's)."""
    top = git(root, "rev-parse", "--show-toplevel")
    return top.returncode == 0 and os.path.realpath(top.stdout.decode().strip()) == os.path.realpath(root)


def listed_files(root):
    """The source files' names, relative to root, with "/" between folders."""
    if is_git_clone(root):
        names = git(root, "ls-files", "-z").stdout.decode().split("\0")
        changed = git(root, "status", "--porcelain", "-z", "--no-renames").stdout.decode().split("\0")
        changed = [entry for entry in changed if entry]
        if changed:
            untracked = sum(1 for entry in changed if entry.startswith("??"))
            print("make_source_archive.py: note: the tree differs from its last commit (%d tracked files changed, "
                  "%d untracked not in the archive): the archive holds the tracked files as they are in the tree"
                  % (len(changed) - untracked, untracked), file=sys.stderr)
        # A tracked file deleted from the tree is not a source any more.
        names = [name for name in names if name and os.path.lexists(os.path.join(root, name))]
    else:
        manifest = os.path.join(root, MANIFEST)
        if not os.path.isfile(manifest):
            sys.exit("make_source_archive.py: %s is neither a git clone nor a tree with a %s" % (root, MANIFEST))
        with open(manifest, encoding="utf-8") as f:
            names = [line.rstrip("\n") for line in f if line.strip()]
    return sorted(name for name in names if name not in WRITTEN)


def path_key(name):
    return name.split("/")


def entry(name, epoch, kind, mode, size=0):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.mode = mode
    info.size = size
    info.mtime = epoch
    info.uid = info.gid = 0
    info.uname = info.gname = ""
    return info


def make(root, archive, prefix, epoch):
    names = listed_files(root)
    generated = {
        MANIFEST: "".join(name + "\n" for name in names).encode("utf-8"),
        EPOCH_FILE: b"%d\n" % epoch,
    }
    folders = {prefix}
    for name in names + list(generated):
        parts = name.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            folders.add(prefix + "/" + "/".join(parts[:i]))
    members = [(folder, None) for folder in folders]
    members += [(prefix + "/" + name, name) for name in names + list(generated)]
    members.sort(key=lambda member: path_key(member[0]))

    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for member, name in members:
            if name is None:
                tar.addfile(entry(member, epoch, tarfile.DIRTYPE, 0o755))
                continue
            if name in generated:
                content, executable = generated[name], False
            else:
                path = os.path.join(root, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    sys.exit("make_source_archive.py: %s is not a regular file" % name)
                with open(path, "rb") as f:
                    content = f.read()
                executable = os.stat(path).st_mode & 0o100
            tar.addfile(entry(member, epoch, tarfile.REGTYPE, 0o755 if executable else 0o644, len(content)),
                        io.BytesIO(content))
    with open(archive, "wb") as out:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=out, mtime=epoch) as packed:
            packed.write(data.getvalue())


def main(argv):
    if len(argv) != 4 or not os.path.isdir(argv[1]) or not argv[3] or "/" in argv[3]:
        sys.exit(__doc__)
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not epoch.isdigit():
        sys.exit("make_source_archive.py: SOURCE_DATE_EPOCH is not set to a time in seconds")
    make(argv[1], argv[2], argv[3], int(epoch))


if __name__ == "__main__":
    main(sys.argv)
