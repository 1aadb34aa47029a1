"""The Debian packages, this machine's and the ARM boards': their names,
files and control fields, checked with dpkg-deb; the binary in each
(stripped, full RELRO, the C library versions its Depends names); the
changelog made from NEWS, the copyright notice and the user README; the
manual page, checked with groff and man; the control archive's members (no
maintainer scripts); and this machine's package installed by dpkg into a
scratch root of the test's own, run from there and removed again (never
into the machine's own system)."""

import gzip
import io
import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import time
import unittest

from morvante import release_files as rf

DOC = "./usr/share/doc/morvante/"
FILES = {
    "./usr/bin/morvante",
    "./usr/share/man/man1/morvante.1.gz",
    DOC + "README",
    DOC + "changelog.gz",
    DOC + "copyright",
}
MAINTAINER = os.environ.get("MORVANTE_MAINTAINER", "the MORVANTE authors")


def run(args, **options):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **options)


def setUpModule():
    global ARCHES, DEBS, UNPACKED
    # This machine's .deb must be there; an ARM board's wherever its build
    # tree is (ArmPackages says which are missing).
    ARCHES = [rf.architecture()] + [arch for arch in rf.debian_architectures()[1:]
                                    if os.path.isfile(os.path.join(rf.RELEASE_DIR, rf.deb_name(arch)))]
    DEBS = {arch: rf.deb_for(arch) for arch in ARCHES}
    UNPACKED = {}
    for arch, deb in DEBS.items():
        UNPACKED[arch] = tempfile.mkdtemp(prefix="morvante_deb_%s_" % arch)
        subprocess.run(["dpkg-deb", "-x", deb, UNPACKED[arch]], check=True)


def tearDownModule():
    for folder in UNPACKED.values():
        shutil.rmtree(folder)


def field(arch, name):
    return run(["dpkg-deb", "-f", DEBS[arch], name], check=True).stdout.strip()


def unpacked(arch, name):
    return os.path.join(UNPACKED[arch], name.lstrip("./"))


def newest_news_section():
    """The lines of NEWS's newest release section, after its underline."""
    with open(os.path.join(rf.REPO, "NEWS")) as f:
        lines = f.read().split("\n")
    start = next(n for n, line in enumerate(lines) if re.match(r"^\d[\d.]* \(\d{4}-\d\d-\d\d\)$", line))
    end = next((n for n in range(start + 2, len(lines)) if re.match(r"^\d[\d.]* \(", lines[n])), len(lines))
    return lines[start], [line for line in lines[start + 2:end] if line.strip()]


class EachPackage(unittest.TestCase):
    """Every check here runs on each architecture's .deb."""

    def test_holds_the_command_its_manual_readme_changelog_and_copyright_and_nothing_else(self):
        for arch in ARCHES:
            with self.subTest(arch=arch):
                listing = run(["dpkg-deb", "-c", DEBS[arch]], check=True).stdout.splitlines()
                entries = {line.split()[5]: (line.split()[0], line.split()[1]) for line in listing}
                files = {name for name, (mode, _) in entries.items() if not mode.startswith("d")}
                self.assertEqual(files, FILES)
                self.assertEqual(entries["./usr/bin/morvante"][0], "-rwxr-xr-x")
                for name in FILES - {"./usr/bin/morvante"}:
                    self.assertEqual(entries[name][0], "-rw-r--r--", name)
                self.assertEqual({owner for _, owner in entries.values()}, {"root/root"})
                self.assertEqual({mode for mode, _ in entries.values() if mode.startswith("d")}, {"drwxr-xr-x"})
                # Policy: documentation over 4 kB is compressed; the copyright
                # file never is.
                for name in FILES:
                    if name.startswith(DOC) and not name.endswith(".gz") and name != DOC + "copyright":
                        self.assertLessEqual(os.path.getsize(unpacked(arch, name)), 4096, name)

    def test_control_archive_holds_no_maintainer_scripts(self):
        # Nothing runs as the package installs or goes, which is why an
        # install into a scratch root (Installed) shows all an install does.
        for arch in ARCHES:
            with self.subTest(arch=arch):
                control = subprocess.run(["dpkg-deb", "--ctrl-tarfile", DEBS[arch]], stdout=subprocess.PIPE,
                                         check=True).stdout
                with tarfile.open(fileobj=io.BytesIO(control)) as members:
                    names = {os.path.normpath(name) for name in members.getnames()} - {"."}
                self.assertEqual(names, {"control", "md5sums"})

    def test_control_fields_name_the_version_the_architecture_the_section_and_the_maintainer(self):
        for arch in ARCHES:
            with self.subTest(arch=arch):
                self.assertEqual((field(arch, "Package"), field(arch, "Version"), field(arch, "Architecture")),
                                 ("morvante", rf.VERSION, arch))
                self.assertEqual((field(arch, "Section"), field(arch, "Priority")), ("comm", "optional"))
                self.assertEqual(field(arch, "Maintainer"), MAINTAINER)

    def test_depends_on_the_c_library_its_binary_asks_for(self):
        for arch in ARCHES:
            with self.subTest(arch=arch):
                depends = field(arch, "Depends")
                if arch == rf.architecture():
                    # From dpkg-shlibdeps: the C library the binary links, with a version.
                    self.assertTrue(any(d.strip().startswith("libc6 (>= ") for d in depends.split(",")), depends)
                    continue
                # For the ARM boards, the newest GLIBC_ version among the
                # binary's dynamic symbols, and no cross package or
                # architecture qualifier of the build machine's.
                symbols = run(["readelf", "-W", "--dyn-syms", unpacked(arch, "./usr/bin/morvante")], check=True).stdout
                versions = set(re.findall(r"@GLIBC_(\d+(?:\.\d+)+)", symbols))
                self.assertTrue(versions, symbols)
                newest = max(versions, key=lambda v: tuple(int(p) for p in v.split(".")))
                self.assertEqual(depends, "libc6 (>= %s)" % newest)

    def test_the_command_is_stripped_hardened_and_built_for_its_architecture(self):
        machines = {"amd64": "Advanced Micro Devices X86-64", "arm64": "AArch64", "armhf": "ARM"}
        for arch in ARCHES:
            with self.subTest(arch=arch):
                binary = unpacked(arch, "./usr/bin/morvante")
                header = run(["readelf", "-W", "--file-header", "--segments", "--dynamic", "--sections", binary],
                             check=True).stdout
                self.assertRegex(header, r"Machine:\s+%s\n" % re.escape(machines[arch]))
                for section in (".debug_info", ".symtab", ".comment"):
                    self.assertNotIn(" %s " % section, header)
                # Full RELRO: relocations all done at start-up, then read-only.
                self.assertIn("GNU_RELRO", header)
                self.assertRegex(header, r"\(FLAGS\)\s+BIND_NOW")
                self.assertRegex(header, r"\(FLAGS_1\)\s+Flags: NOW PIE")
                if arch == rf.architecture():
                    result = run([binary, "--version"])
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (0, "morvante %s\n" % rf.VERSION, ""))

    def test_changelog_is_debian_s_form_of_news(self):
        heading, news = newest_news_section()
        version, date = re.match(r"^(\S+) \((\S+)\)$", heading).groups()
        for arch in ARCHES:
            with self.subTest(arch=arch):
                with open(unpacked(arch, DOC + "changelog.gz"), "rb") as f:
                    packed = f.read()
                # gzip -n: no file name, no time stamp.
                self.assertEqual((packed[3] & 0x08, packed[4:8]), (0, b"\0\0\0\0"))
                lines = gzip.decompress(packed).decode("utf-8").split("\n")
                self.assertEqual(lines[0], "morvante (%s) unstable; urgency=medium" % version)
                trailer = [line for line in lines if line.startswith(" -- ")]
                self.assertRegex(trailer[0], r"^ -- %s(?: <[^>]+>)?  \w{3}, %s %s 00:00:00 \+0000$"
                                 % (re.escape(MAINTAINER), date[8:10],
                                    time.strftime("%b %Y", time.strptime(date, "%Y-%m-%d"))))
                body = [line.strip() for line in lines[1:lines.index(trailer[0])] if line.strip()]
                self.assertEqual([re.sub(r"^[-*] ", "", line) for line in body],
                                 [re.sub(r"^- ", "", line.strip()) for line in news])
                self.assertEqual([line for line in lines if len(line) > 80 and line not in trailer], [])

    def test_copyright_has_the_year_names_the_authors_and_reserves_all_rights(self):
        for arch in ARCHES:
            with self.subTest(arch=arch):
                with open(unpacked(arch, DOC + "copyright")) as f:
                    text = f.read()
                self.assertTrue(text.startswith(
                    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"), text[:80])
                self.assertRegex(text, r"\nCopyright: 20\d\d(-20\d\d)? the MORVANTE authors\n")
                self.assertIn("All rights reserved", text)

    def test_the_readme_is_a_short_user_text_not_the_developers_readme(self):
        for arch in ARCHES:
            with self.subTest(arch=arch):
                with open(unpacked(arch, DOC + "README")) as f:
                    text = f.read()
                with open(os.path.join(rf.REPO, "README.md")) as f:
                    self.assertNotEqual(text, f.read())
                self.assertNotIn("ctest", text)
                for needed in ("morvante /dev/ttyUSB0", "dialout", "/dev/ttyAMA0", "/dev/serial0", "man morvante",
                               "changelog.gz"):
                    self.assertIn(needed, text)
                for status in range(4):
                    self.assertRegex(text, r"\n    %d  \S" % status)
                self.assertEqual([line for line in text.splitlines() if len(line) > 79], [])


class ArmPackages(unittest.TestCase):
    def test_each_arm_board_build_made_its_package(self):
        for arch in rf.CROSS:
            with self.subTest(arch=arch):
                missing = rf.cross_missing(arch)
                if missing:
                    self.skipTest(missing)
                self.assertTrue(os.path.isfile(os.path.join(rf.RELEASE_DIR, rf.deb_name(arch))),
                                "%s is built, but release.sh made no %s" % (arch, rf.deb_name(arch)))


class ManualPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with gzip.open(unpacked(rf.architecture(), "./usr/share/man/man1/morvante.1.gz"), "rb") as f:
            cls.page = f.read()
        cls.folder = tempfile.mkdtemp(prefix="morvante_man_")
        cls.path = os.path.join(cls.folder, "morvante.1")
        with open(cls.path, "wb") as f:
            f.write(cls.page)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_groff_finds_nothing_to_warn_about(self):
        result = run(["groff", "-man", "-ww", "-z", self.path])
        self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_man_renders_every_section_with_the_build_s_version(self):
        result = run(["man", "-l", self.path], env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", LC_ALL="C.UTF-8"))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        text = result.stdout
        headings = [line for line in text.splitlines() if line and not line[0].isspace()]
        self.assertEqual(headings[1:-1], ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "PORT", "WHICH PORT IS MINE",
                                          "WHAT GOES ON THE LINE",
                                          "EXIT STATUS", "DIAGNOSTICS", "FILES", "PERMISSIONS", "EXAMPLES",
                                          "SEE ALSO"])
        self.assertIn("morvante %s" % rf.VERSION, headings[-1])
        for needed in ("dialout", "/dev/serial/by-id/", "$?", "/dev/ttyS0", "--version"):
            self.assertIn(needed, text)

    def test_port_names_the_arm_boards_uarts_and_the_console_that_may_hold_them(self):
        source = self.page.decode("utf-8")
        port = source[source.index("\n.SH PORT\n"):source.index("\n.SH WHAT GOES ON THE LINE\n")]
        for needed in ("/dev/ttyAMA0", "/dev/serial0", "console=", "serial\\-getty@ttyAMA0.service"):
            self.assertIn(needed, port)


# Where dpkg may find the programs it checks for at start (ldconfig,
# start-stop-daemon), whoever runs the test.
DPKG_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"


class ScratchRoot:
    """A root of the test's own for dpkg: an empty tree whose dpkg database
    (var/lib/dpkg) holds only the packages the .deb depends on, copied from
    this machine's, so that dpkg checks the Depends against what is really
    installed here. dpkg then installs into the tree, never into the
    machine's own system: --root sets both the files' root and the
    database, --log keeps dpkg's log beside the tree, and --path-include
    undoes any path-exclude of this machine's dpkg settings. As root or not
    alike: another user's dpkg needs --force-not-root, and the files are
    then that user's (the owners in the .deb are checked by dpkg-deb
    above)."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="morvante_dpkg_root_")
        self.root = os.path.join(self.folder, "root")
        self.admin = os.path.join(self.root, "var", "lib", "dpkg")

    def make(self, deb):
        """The tree and its database, for installing deb."""
        for sub in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(self.admin, sub))
        stanzas = []
        for name in depended_on(deb):
            # One this machine lacks stays out: dpkg then says what is
            # missing, as it would here.
            found = run(["dpkg-query", "-s", name])
            if found.returncode != 0:
                continue
            stanzas.append(found.stdout.strip() + "\n")
            # Each one's file list, empty: its files are the machine's, not
            # the tree's.
            for instance in run(["dpkg-query", "-W", "-f=${binary:Package}\n", name], check=True).stdout.split():
                open(os.path.join(self.admin, "info", instance + ".list"), "w").close()
        with open(os.path.join(self.admin, "status"), "w") as f:
            f.write("\n".join(stanzas))

    def remove(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.root, name.lstrip("./"))

    def dpkg(self, *args):
        options = ["--root=" + self.root, "--log=" + os.path.join(self.folder, "dpkg.log"), "--path-include=*"]
        if os.geteuid() != 0:
            options.append("--force-not-root")
        return run(["dpkg"] + options + list(args), env=dict(os.environ, PATH=DPKG_PATH))

    def query(self, *args):
        return run(["dpkg-query", "--admindir=" + self.admin] + list(args))

    def left_outside_the_database(self):
        """Every path in the tree but dpkg's database and the folders that
        lead to it."""
        database = ("var", "var/lib", "var/lib/dpkg")
        found = []
        for folder, subfolders, files in os.walk(self.root):
            for name in subfolders + files:
                inside = os.path.relpath(os.path.join(folder, name), self.root)
                if inside not in database and not inside.startswith("var/lib/dpkg/"):
                    found.append(inside)
        return sorted(found)


def depended_on(deb):
    """The names of the packages the .deb's Depends names (every
    alternative; versions and architecture qualifiers dropped)."""
    depends = run(["dpkg-deb", "-f", deb, "Depends"], check=True).stdout
    return sorted({re.match(r"\s*([^\s(:]+)", alternative).group(1)
                   for alternative in re.split(r"[,|]", depends) if alternative.strip()})


class Installed(unittest.TestCase):
    """This machine's package installed with dpkg into a scratch root,
    run from there, and removed again. What only the machine's own system
    would show is not tried: whether a package installed here already owns
    one of its files, and man-db's trigger indexing the page (lexgrog reads
    the page's NAME as that index does)."""

    def setUp(self):
        self.scratch = ScratchRoot()
        self.addCleanup(self.scratch.remove)
        self.scratch.make(DEBS[rf.architecture()])

    def test_installs_runs_from_path_finds_its_manual_and_removes_cleanly(self):
        scratch = self.scratch
        installed = scratch.dpkg("-i", DEBS[rf.architecture()])
        self.assertEqual((installed.returncode, installed.stderr), (0, ""), installed.stdout)
        self.assertEqual(scratch.query("-W", "-f=${Status}", "morvante").stdout, "install ok installed")
        listed = scratch.query("-L", "morvante").stdout.split()
        self.assertEqual({name for name in listed if not os.path.isdir(scratch.path(name))},
                         {name[1:] for name in FILES})
        # Every file as the package's md5sums say.
        verified = scratch.dpkg("--verify", "morvante")
        self.assertEqual((verified.returncode, verified.stdout, verified.stderr), (0, "", ""))

        bin_dir = scratch.path("./usr/bin")
        path_env = dict(os.environ, PATH=bin_dir + ":/usr/bin:/bin")
        path_env.pop("MANPATH", None)
        self.assertEqual(shutil.which("morvante", path=path_env["PATH"]), os.path.join(bin_dir, "morvante"))
        version = run(["morvante", "--version"], env=path_env)
        self.assertEqual((version.returncode, version.stdout), (0, "morvante %s\n" % rf.VERSION))
        helped = run(["morvante", "--help"], env=path_env)
        self.assertEqual((helped.returncode, helped.stderr), (0, ""))
        self.assertTrue(helped.stdout.startswith("Usage: morvante [OPTION] PORT\n"), helped.stdout)
        # man finds the page from the command's folder on PATH, as it finds
        # /usr/share/man from /usr/bin.
        page = scratch.path("./usr/share/man/man1/morvante.1.gz")
        manual = run(["man", "-w", "morvante"], env=path_env)
        self.assertEqual((manual.returncode, manual.stdout.strip()), (0, page), manual.stderr)
        entry = run(["lexgrog", page])
        self.assertEqual((entry.returncode, entry.stdout.strip()),
                         (0, '%s: "morvante - %s"' % (page, field(rf.architecture(), "Description").split("\n")[0])),
                         entry.stderr)

        removed = scratch.dpkg("-r", "morvante")
        self.assertEqual((removed.returncode, removed.stderr), (0, ""), removed.stdout)
        self.assertNotEqual(scratch.query("-W", "morvante").returncode, 0, "morvante still in the database")
        self.assertEqual(scratch.left_outside_the_database(), [])
        self.assertEqual([name for name in os.listdir(os.path.join(scratch.admin, "info"))
                          if name.startswith("morvante")], [])


if __name__ == "__main__":
    unittest.main()
