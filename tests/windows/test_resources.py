"""What morvante.exe says of itself, read back from the built file with
Debian's python3-pefile, without running it: the version resource Explorer
shows on the file's Details tab (numbers and strings from the build's
version and copyright line) and the application manifest (run as invoker,
the Windows versions it supports); and a PE header with no link time in it.
Skipped without morvante.exe or pefile."""

import os
import sys
import unittest
import xml.etree.ElementTree as ElementTree

from morvante import build_version, debian_modules
from morvante import windows_harness as w

VERSION = build_version.version()
RT_MANIFEST = 24
MANIFEST_ID = 1  # a program's own manifest (CREATEPROCESS_MANIFEST_RESOURCE_ID)
VS_FF_DEBUG = 0x1
VOS_NT_WINDOWS32 = 0x40004
VFT_APP = 0x1
# The supportedOS Ids, as Windows defines them.
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10 and 11",
}
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"


def setUpModule():
    global PE
    PE = debian_modules.import_module("pefile").PE(w.program())


def version_numbers():
    parts = [int(p) for p in VERSION.split(".")] + [0, 0, 0]
    return parts[:4]


class VersionResource(unittest.TestCase):
    def test_fixed_part_holds_the_build_s_version_for_a_windows_application(self):
        fixed = PE.VS_FIXEDFILEINFO[0]
        major, minor, patch, tweak = version_numbers()
        for ms, ls in ((fixed.FileVersionMS, fixed.FileVersionLS), (fixed.ProductVersionMS, fixed.ProductVersionLS)):
            self.assertEqual((ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF), (major, minor, patch, tweak))
        self.assertEqual((fixed.FileOS, fixed.FileType, fixed.FileFlags & VS_FF_DEBUG), (VOS_NT_WINDOWS32, VFT_APP, 0))

    def test_strings_in_us_english_name_the_program_its_version_and_its_copyright(self):
        tables = [table for info in PE.FileInfo[0] if info.Key == b"StringFileInfo" for table in info.StringTable]
        self.assertEqual([table.LangID for table in tables], [b"040904B0"])
        strings = {key.decode(): value.decode() for key, value in tables[0].entries.items()}
        self.assertEqual({key: strings.get(key) for key in ("FileVersion", "ProductVersion", "ProductName",
                                                             "OriginalFilename", "InternalName", "CompanyName")},
                         {"FileVersion": VERSION, "ProductVersion": VERSION, "ProductName": "MORVANTE",
                          "OriginalFilename": "morvante.exe", "InternalName": "morvante",
                          "CompanyName": "the MORVANTE authors"})
        self.assertRegex(strings["LegalCopyright"],
                         r"^Copyright 20\d\d(-20\d\d)? the MORVANTE authors\. All rights reserved\.$")
        self.assertIn("serial", strings["FileDescription"])
        translations = [var.entry for info in PE.FileInfo[0] if info.Key == b"VarFileInfo" for var in info.Var]
        self.assertEqual(translations, [{b"Translation": "0x0409 0x04b0"}])


class Manifest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        manifests = [entry for entry in PE.DIRECTORY_ENTRY_RESOURCE.entries if entry.id == RT_MANIFEST]
        cls.ids = [entry.id for kind in manifests for entry in kind.directory.entries]
        data = manifests[0].directory.entries[0].directory.entries[0].data.struct
        cls.text = PE.get_data(data.OffsetToData, data.Size)
        cls.root = ElementTree.fromstring(cls.text)

    def test_is_the_program_s_own_manifest(self):
        self.assertEqual(self.ids, [MANIFEST_ID])
        self.assertEqual(self.root.tag, ASM_V1 + "assembly")
        identity = self.root.find(ASM_V1 + "assemblyIdentity")
        self.assertEqual(identity.get("version"), ".".join(str(n) for n in version_numbers()))

    def test_asks_to_run_as_invoker_without_ui_access(self):
        levels = self.root.findall("./%strustInfo/%ssecurity/%srequestedPrivileges/%srequestedExecutionLevel"
                                   % (ASM_V3, ASM_V3, ASM_V3, ASM_V3))
        self.assertEqual([(level.get("level"), level.get("uiAccess")) for level in levels], [("asInvoker", "false")])

    def test_lists_every_windows_version_from_vista_on_as_supported(self):
        ids = [entry.get("Id") for entry in self.root.findall("./%scompatibility/%sapplication/%ssupportedOS"
                                                         % (COMPATIBILITY, COMPATIBILITY, COMPATIBILITY))]
        self.assertEqual(sorted(ids), sorted(SUPPORTED_OS))


class Header(unittest.TestCase):
    def test_holds_no_link_time(self):
        # --no-insert-timestamp: the same sources give the same bytes.
        self.assertEqual(PE.FILE_HEADER.TimeDateStamp, 0)
        self.assertEqual([d.struct.TimeDateStamp for d in getattr(PE, "DIRECTORY_ENTRY_DEBUG", [])],
                         [0] * len(getattr(PE, "DIRECTORY_ENTRY_DEBUG", [])))


if __name__ == "__main__":
    if not os.path.exists(w.program()):
        print("skipped: no morvante.exe at %s (tools/build.sh builds it where MinGW-w64 is installed)" % w.program())
        sys.exit(w.SKIP_STATUS)
    if debian_modules.import_module("pefile") is None:
        print("skipped: no pefile module (Debian package python3-pefile; tools/test.sh installs it as root)")
        sys.exit(w.SKIP_STATUS)
    unittest.main()
