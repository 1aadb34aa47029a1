"""The source archive as a packager gets it. Unpacked in a folder of its
own (no .git, no build tree) at a longer path, and built there under
another umask, time zone and language, tools/release.sh makes the release
files that the fixture package_files made from this tree, byte for byte,
the archive itself among them, building only what they are made of; the
source checks pass there too, where git cannot list the files. Each
SHA256SUMS must list every file and pass sha256sum -c, and no file made
there, unpacked, may hold the path it was built at. The archive's own form:
the tracked files (outside git, those the MANIFEST lists) in name order,
owner 0, fixed modes, the release's time on every entry, and the MANIFEST
and SOURCE_DATE_EPOCH that a tree without git builds from. A full build, so
this is the slow one of the package tests."""

import gzip
import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import unittest
import zipfile

from morvante import release_files as rf

PREFIX = "morvante-%s" % rf.VERSION


def git(*args):
    return subprocess.run(["git", "-C", rf.REPO] + list(args), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)


def in_git():
    top = git("rev-parse", "--show-toplevel")
    return top.returncode == 0 and os.path.realpath(top.stdout.decode().strip()) == os.path.realpath(rf.REPO)


def environment(extra):
    """The test run's environment for a run in the unpacked tree: without
    the release time (the tree must give it) and without the paths of this
    build tree; the maintainer stays, as this build tree has it."""
    kept = {key: value for key, value in os.environ.items()
            if key != "SOURCE_DATE_EPOCH" and (not key.startswith("MORVANTE_") or key == "MORVANTE_MAINTAINER")}
    kept.update(extra)
    return kept


# The build runs beside the rest of the suite, the timed tests among them.
# Those run their programs at a real-time priority where they may (DOSBox,
# the Linux command, Wine), so a busy machine does not make them late; the
# build takes the ordinary share of the cores, less a little (nice 5), and
# the idle I/O class, so that it ends within the suite's minute instead of
# waiting for every other test to finish. (ionice is util-linux's, in every
# Debian system.)
IDLE_IO = ["ionice", "-c", "3"] if shutil.which("ionice") else []
BUILD_NICE = 5


def lower_priority_and_umask():
    os.umask(0o077)
    os.nice(BUILD_NICE)


OTHER_MACHINE = {"TZ": "Pacific/Chatham", "LANG": "de_DE.UTF-8", "LC_ALL": "de_DE.UTF-8"}


def run_there(args):
    return subprocess.run(IDLE_IO + args, cwd=TREE, env=environment(OTHER_MACHINE), stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, preexec_fn=lower_priority_and_umask, timeout=1500)


def setUpModule():
    global ROOT, TREE, OUT
    ROOT = tempfile.mkdtemp(prefix="morvante_reproducible_")
    folder = os.path.join(ROOT, "a", "tree", "at", "a", "longer", "path")
    os.makedirs(folder)
    subprocess.run(["tar", "-xzf", rf.source_archive(), "-C", folder], check=True,
                   preexec_fn=lambda: os.umask(0o077))
    TREE = os.path.join(folder, PREFIX)
    OUT = os.path.join(ROOT, "out")
    made = run_there([os.path.join(TREE, "tools", "release.sh"), OUT])
    if made.returncode != 0:
        raise AssertionError("tools/release.sh in %s failed:\n%s" % (TREE, made.stdout.decode()[-4000:]))


def tearDownModule():
    shutil.rmtree(ROOT)


def contents(folder):
    return sorted(os.listdir(folder))


class FromTheSourceArchive(unittest.TestCase):
    def test_the_unpacked_tree_makes_this_trees_release_files_byte_for_byte(self):
        self.assertFalse(os.path.exists(os.path.join(TREE, ".git")))
        self.assertEqual(contents(OUT), contents(rf.RELEASE_DIR))
        differing = []
        for name in contents(OUT):
            with open(os.path.join(OUT, name), "rb") as a, open(os.path.join(rf.RELEASE_DIR, name), "rb") as b:
                if a.read() != b.read():
                    differing.append(name)
        self.assertEqual(differing, [])
        # Everything this machine has the compilers for was made.
        expected = {"SHA256SUMS", "MORVANTE.ZIP", "morvante-%s-dos.zip" % rf.VERSION,
                    "morvante-%s-dos.img" % rf.VERSION, PREFIX + ".tar.gz", rf.deb_name(rf.architecture())}
        for arch, (_, _, _, triplet) in rf.CROSS.items():
            if shutil.which(triplet + "-g++"):
                expected.add(rf.deb_name(arch))
        if shutil.which("x86_64-w64-mingw32-g++"):
            expected.add("morvante-%s-windows.zip" % rf.VERSION)
        self.assertEqual(set(contents(OUT)), expected)

    def test_sha256sums_lists_every_file_and_sha256sum_accepts_it(self):
        for out in (OUT, rf.RELEASE_DIR):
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
        unpacked = tempfile.mkdtemp(prefix="unpacked_", dir=ROOT)
        for name in contents(OUT):
            path = os.path.join(OUT, name)
            target = os.path.join(unpacked, name)
            if name.endswith(".deb"):
                subprocess.run(["dpkg-deb", "-R", path, target], check=True)
            elif name.endswith((".zip", ".ZIP")):
                with zipfile.ZipFile(path) as archive:
                    archive.extractall(target)
            elif name.endswith(".img"):
                os.makedirs(target)
                subprocess.run(["mcopy", "-s", "-i", path, "::*", target], check=True)
            elif name.endswith(".tar.gz"):
                os.makedirs(target)
                subprocess.run(["tar", "-xzf", path, "-C", target], check=True)
        leaks = []
        for folder in (OUT, unpacked):
            for where, _, files in os.walk(folder):
                for name in files:
                    with open(os.path.join(where, name), "rb") as f:
                        data = f.read()
                    if name.endswith(".gz"):
                        data = gzip.decompress(data)
                    if ROOT.encode() in data:
                        leaks.append(os.path.relpath(os.path.join(where, name), folder))
        self.assertEqual(leaks, [])

    def test_the_source_checks_pass_in_the_unpacked_tree(self):
        # The tests that read the tree itself (its includes, its formatting,
        # README's table), where git cannot list the files, in the build tree
        # release.sh configured there.
        result = run_there(["ctest", "--output-on-failure", "-L", "source", "--test-dir", os.path.join(TREE, "build")])
        output = result.stdout.decode()
        self.assertEqual(result.returncode, 0, output[-4000:])
        # As many as this build tree has: a check the unpacked tree lacks
        # would not run there, and pass unseen.
        here = subprocess.run(["ctest", "-N", "-L", "source"], cwd=rf.BUILD_DIR, stdout=subprocess.PIPE, text=True)
        count = re.search(r"^Total Tests: (\d+)$", here.stdout, re.MULTILINE)
        self.assertIsNotNone(count, here.stdout)
        self.assertIn("100%% tests passed, 0 tests failed out of %s" % count.group(1), output)


class SourceArchiveForm(unittest.TestCase):
    """The archive package_files made from this tree."""

    @classmethod
    def setUpClass(cls):
        with tarfile.open(rf.source_archive()) as archive:
            cls.members = archive.getmembers()
            cls.files = {member.name: archive.extractfile(member).read() for member in cls.members if member.isfile()}

    def sources(self):
        """name -> whether its owner may run it: git's view in a clone, the
        MANIFEST's list and the files' modes outside git."""
        if in_git():
            found = {}
            for line in git("ls-files", "-s", "-z").stdout.decode().split("\0"):
                if line:
                    mode, _, _, name = line.split(None, 3)
                    if os.path.lexists(os.path.join(rf.REPO, name)):
                        found[name] = mode == "100755"
            return found
        with open(os.path.join(rf.REPO, "MANIFEST")) as f:
            names = f.read().split("\n")[:-1]
        return {name: bool(os.stat(os.path.join(rf.REPO, name)).st_mode & 0o100) for name in names}

    def release_time(self):
        """As release.sh takes it: from the environment, from the file an
        archive left in the tree, or from the last commit."""
        if os.environ.get("SOURCE_DATE_EPOCH"):
            return int(os.environ["SOURCE_DATE_EPOCH"])
        if os.path.isfile(os.path.join(rf.REPO, "SOURCE_DATE_EPOCH")):
            with open(os.path.join(rf.REPO, "SOURCE_DATE_EPOCH")) as f:
                return int(f.read())
        self.assertTrue(in_git(), "%s is no git clone and holds no SOURCE_DATE_EPOCH" % rf.REPO)
        return int(git("log", "-1", "--format=%ct").stdout)

    def test_it_holds_the_tracked_files_as_they_are_and_what_a_tree_without_git_builds_from(self):
        sources = self.sources()
        self.assertEqual(set(self.files), {PREFIX + "/" + name for name in sources} |
                         {PREFIX + "/MANIFEST", PREFIX + "/SOURCE_DATE_EPOCH"})
        changed = []
        for name in sources:
            with open(os.path.join(rf.REPO, name), "rb") as f:
                if f.read() != self.files[PREFIX + "/" + name]:
                    changed.append(name)
        self.assertEqual(changed, [])
        self.assertEqual(self.files[PREFIX + "/MANIFEST"].decode(), "".join(n + "\n" for n in sorted(sources)))
        self.assertEqual(self.files[PREFIX + "/SOURCE_DATE_EPOCH"], b"%d\n" % self.release_time())

    def test_entries_go_in_name_order_with_owner_zero_fixed_modes_and_the_release_time(self):
        names = [member.name.rstrip("/") for member in self.members]
        self.assertEqual(names, sorted(names, key=lambda name: name.split("/")))
        self.assertEqual(names[0], PREFIX)
        executable = {PREFIX + "/" + name for name, runs in self.sources().items() if runs}
        self.assertIn(PREFIX + "/tools/release.sh", executable)
        wrong = []
        for member in self.members:
            if member.isdir():
                mode = 0o755
            elif member.isfile():
                mode = 0o755 if member.name in executable else 0o644
            else:
                mode = None  # neither: no link or device belongs in it
            if (member.mode, member.uid, member.gid, member.uname, member.gname, member.mtime) != \
                    (mode, 0, 0, "", "", self.release_time()):
                wrong.append((member.name, oct(member.mode), member.uid, member.gid, member.uname, member.gname,
                              member.mtime))
        self.assertEqual(wrong, [])


if __name__ == "__main__":
    unittest.main()
