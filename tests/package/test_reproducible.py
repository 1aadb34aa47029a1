"""tools/release.sh run twice on the same sources, each in a clean copy of
the source tree at a path of its own (no build tree, no .git: as from a
source archive), the second with another umask, time zone and language.
Every release file must come out the same, byte for byte; each SHA256SUMS
must list every file and pass sha256sum -c; and no file, unpacked, may hold
the path it was built at. A full build each (tools/build.sh), so this is the
slow one of the package tests."""

import gzip
import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import release_files as rf


def source_files():
    """The files of the source tree as git sees them: tracked or new, less
    what .gitignore leaves out (the build trees); outside git, every file
    but build/."""
    listed = subprocess.run(["git", "-C", rf.REPO, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if listed.returncode == 0:
        return [name for name in listed.stdout.decode().split("\0") if name]
    found = []
    for folder, dirs, files in os.walk(rf.REPO):
        dirs[:] = [d for d in dirs if os.path.join(folder, d) != os.path.join(rf.REPO, "build") and d != ".git"]
        found += [os.path.relpath(os.path.join(folder, f), rf.REPO) for f in files]
    return found


def copy_sources(destination):
    for name in source_files():
        source = os.path.join(rf.REPO, name)
        if os.path.isfile(source):
            target = os.path.join(destination, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(source, target)


def release(tree, umask, extra_environment):
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("SOURCE_DATE_EPOCH", "MORVANTE_MAINTAINER")}
    environment.update(extra_environment)
    out = os.path.join(tree, "out")
    return subprocess.Popen([os.path.join(tree, "tools", "release.sh"), out], cwd=tree, env=environment,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, preexec_fn=lambda: os.umask(umask))


def setUpModule():
    global ROOT, TREES, OUTS
    ROOT = tempfile.mkdtemp(prefix="morvante_reproducible_")
    TREES = [os.path.join(ROOT, "first"), os.path.join(ROOT, "a", "second", "tree", "at", "a", "longer", "path")]
    for tree in TREES:
        copy_sources(tree)
    runs = [release(TREES[0], 0o022, {"TZ": "UTC", "LANG": "C.UTF-8"}),
            release(TREES[1], 0o077, {"TZ": "Pacific/Chatham", "LANG": "de_DE.UTF-8", "LC_ALL": "de_DE.UTF-8"})]
    for tree, process in zip(TREES, runs):
        output, _ = process.communicate(timeout=1500)
        if process.returncode != 0:
            raise AssertionError("tools/release.sh in %s failed:\n%s" % (tree, output.decode()[-4000:]))
    OUTS = [os.path.join(tree, "out") for tree in TREES]


def tearDownModule():
    shutil.rmtree(ROOT)


def contents(folder):
    return sorted(os.listdir(folder))


class Reproducible(unittest.TestCase):
    def test_both_runs_make_the_same_files_byte_for_byte(self):
        self.assertEqual(contents(OUTS[0]), contents(OUTS[1]))
        differing = []
        for name in contents(OUTS[0]):
            with open(os.path.join(OUTS[0], name), "rb") as a, open(os.path.join(OUTS[1], name), "rb") as b:
                if a.read() != b.read():
                    differing.append(name)
        self.assertEqual(differing, [])
        # Everything this machine has the compilers for was made.
        expected = {"SHA256SUMS", "MORVANTE.ZIP", "morvante-%s-dos.zip" % rf.VERSION,
                    "morvante-%s-dos.img" % rf.VERSION, rf.deb_name(rf.architecture())}
        for arch, (_, _, _, triplet) in rf.CROSS.items():
            if shutil.which(triplet + "-g++"):
                expected.add(rf.deb_name(arch))
        if shutil.which("x86_64-w64-mingw32-g++"):
            expected.add("morvante-%s-windows.zip" % rf.VERSION)
        self.assertEqual(set(contents(OUTS[0])), expected)

    def test_sha256sums_lists_every_file_and_sha256sum_accepts_it(self):
        for out in OUTS:
            with self.subTest(out=out):
                with open(os.path.join(out, "SHA256SUMS")) as f:
                    listed = [line.split("  ", 1)[1].rstrip("\n") for line in f]
                self.assertEqual(listed, [name for name in contents(out) if name != "SHA256SUMS"])
                check = subprocess.run(["sha256sum", "-c", "--strict", "SHA256SUMS"], cwd=out,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                self.assertEqual(check.returncode, 0, check.stdout)

    def test_no_file_holds_the_path_it_was_built_at(self):
        # The archives compress what they hold: each is unpacked and every
        # file in it searched, as are the files themselves.
        for tree, out in zip(TREES, OUTS):
            with self.subTest(tree=tree):
                unpacked = tempfile.mkdtemp(prefix="unpacked_", dir=ROOT)
                for name in contents(out):
                    path = os.path.join(out, name)
                    target = os.path.join(unpacked, name)
                    if name.endswith(".deb"):
                        subprocess.run(["dpkg-deb", "-R", path, target], check=True)
                    elif name.endswith((".zip", ".ZIP")):
                        with zipfile.ZipFile(path) as archive:
                            archive.extractall(target)
                    elif name.endswith(".img"):
                        os.makedirs(target)
                        subprocess.run(["mcopy", "-s", "-i", path, "::*", target], check=True)
                leaks = []
                for folder in (out, unpacked):
                    for where, _, files in os.walk(folder):
                        for name in files:
                            with open(os.path.join(where, name), "rb") as f:
                                data = f.read()
                            if name.endswith(".gz"):
                                data = gzip.decompress(data)
                            if ROOT.encode() in data:
                                leaks.append(os.path.relpath(os.path.join(where, name), folder))
                self.assertEqual(leaks, [])


if __name__ == "__main__":
    unittest.main()
