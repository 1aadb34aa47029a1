"""lintian, with its informational and pedantic tags, on each architecture's
.deb: the release files' own, whose maintainer is the build's (by default
"the MORVANTE authors", which Debian calls a malformed contact: the one
tag then allowed), and packages made by fresh build trees configured with a
maintainer given, as a packager configures them, which must give no tag at
all. Skipped where lintian is not installed."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

from morvante import release_files as rf

PACKAGER = "Pat Packager <pat@example.org>"
MAINTAINER = os.environ.get("MORVANTE_MAINTAINER", "the MORVANTE authors")


def lintian(deb):
    # lintian leaves a cache file of its own in its temporary folder: that
    # folder is the test's, and goes with it.
    result = subprocess.run(["lintian", "-I", "--pedantic", "--tag-display-limit", "0", deb],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            env=dict(os.environ, TMPDIR=LINTIAN_TMP))
    # lintian's own remark on running as root is about lintian, not the package.
    lines = [line for line in result.stdout.splitlines() if line != "running with root privileges is not recommended!"]
    return result.returncode, lines


def tags(lines):
    return sorted({re.match(r"^[EWIPXCO]: \S+: (\S+)", line).group(1) for line in lines if re.match(r"^[A-Z]: ", line)})


def arches():
    return [arch for arch in rf.debian_architectures()
            if arch == rf.architecture() or os.path.isfile(os.path.join(rf.RELEASE_DIR, rf.deb_name(arch)))]


def setUpModule():
    global LINTIAN_TMP
    if not shutil.which("lintian"):
        raise unittest.SkipTest("lintian is not installed (tools/test.sh installs it as root)")
    LINTIAN_TMP = tempfile.mkdtemp(prefix="morvante_lintian_")


def tearDownModule():
    shutil.rmtree(LINTIAN_TMP)


def make_packages_with_maintainer(folder):
    """For each architecture built here, a fresh build tree configured with
    PACKAGER as the maintainer, built as far as the .deb needs and packed
    by cpack, as tools/release.sh packs the release's: architecture -> .deb."""
    sources = rf.REPO

    def one(arch):
        tree = os.path.join(folder, arch)
        # cpack builds the targets its install needs, not all of them.
        configure = ["cmake", "-S", sources, "-B", tree, "-DMORVANTE_MAINTAINER=" + PACKAGER,
                     "-DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON"]
        targets = ["morvante", "manual_page", "debian_changelog"]
        if arch != rf.architecture():
            configure.append("-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(sources, rf.CROSS[arch][1]))
        for step in (configure, ["cmake", "--build", tree, "-j", str(os.cpu_count() or 2), "--target"] + targets,
                     ["cpack", "--config", os.path.join(tree, "CPackConfig.cmake"), "-B", os.path.join(tree, "out")]):
            result = subprocess.run(step, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if result.returncode != 0:
                raise AssertionError("%s failed:\n%s" % (" ".join(step), result.stdout[-3000:]))
        return os.path.join(tree, "out", rf.deb_name(arch))

    with ThreadPoolExecutor() as pool:
        return dict(zip(arches(), pool.map(one, arches())))


class Lintian(unittest.TestCase):
    def test_the_release_packages_have_no_tag_but_a_maintainer_without_an_address(self):
        expected = [] if re.search(r"<[^>]+@[^>]+>$", MAINTAINER) else ["malformed-contact"]
        with ThreadPoolExecutor() as pool:
            reports = dict(zip(arches(), pool.map(lintian, [rf.deb_for(arch) for arch in arches()])))
        for arch, (status, lines) in reports.items():
            with self.subTest(arch=arch, maintainer=MAINTAINER):
                self.assertEqual(tags(lines), expected, "\n".join(lines))
                self.assertEqual(len(lines), len(expected), "\n".join(lines))

    def test_packages_made_with_a_maintainer_given_have_no_tag_at_all(self):
        folder = tempfile.mkdtemp(prefix="morvante_maintained_")
        self.addCleanup(shutil.rmtree, folder)
        debs = make_packages_with_maintainer(folder)
        with ThreadPoolExecutor() as pool:
            reports = dict(zip(debs, pool.map(lintian, debs.values())))
        for arch, (status, lines) in reports.items():
            with self.subTest(arch=arch):
                maintainer = subprocess.run(["dpkg-deb", "-f", debs[arch], "Maintainer"], stdout=subprocess.PIPE,
                                            text=True, check=True).stdout.strip()
                self.assertEqual(maintainer, PACKAGER)
                self.assertEqual((status, lines), (0, []))


if __name__ == "__main__":
    unittest.main()
