"""The benchmarks' picture (morvante.bench_picture): every run a point where
its error is on the one time axis, the axis wide enough for every point,
and each tool's figures kept beside the others'."""

import re
import shutil
import tempfile
import unittest
import xml.etree.ElementTree as ET

from morvante import bench_picture

SVG = "{http://www.w3.org/2000/svg}"


def row(label, packet2, packet3):
    return {"label": label, "packet2": packet2, "packet3": packet3}


class Picture:
    """What a drawn picture shows: the points of each packet by x, the ticks
    of the axis by value, and its text."""

    def __init__(self, path):
        root = ET.parse(path).getroot()
        self.points = {2: [float(c.get("cx")) for c in root.iter(SVG + "circle")],
                       3: [float(re.match(r"M([-\d.]+) ", p.get("d")).group(1)) for p in root.iter(SVG + "path")]}
        self.ticks = {float(t.text): float(t.get("x")) for t in root.iter(SVG + "text") if t.get("class") == "tick"}
        self.text = [t.text for t in root.iter(SVG + "text")]


class BenchPicture(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="morvante_picture_")
        self.addCleanup(shutil.rmtree, self.folder)

    def test_each_run_is_a_point_at_its_error_on_the_one_axis(self):
        path = bench_picture.save("windows", "Wine <COM9> & co", "writes",
                                  [("runs", [row("before", [0.0, 2.0, 16.4], [-2.3, 4.0]),
                                             row("after", [1.0], [0.0])])], self.folder)
        picture = Picture(path)
        self.assertIn("Wine <COM9> & co", picture.text)
        # One point a run and packet, and the legend's one of each.
        self.assertEqual((len(picture.points[2]), len(picture.points[3])), (5, 4))
        for value, packet in ((0.0, 2), (2.0, 2), (4.0, 3), (0.0, 3)):
            with self.subTest(value=value, packet=packet):
                self.assertIn(value, picture.ticks)
                self.assertTrue(any(abs(x - picture.ticks[value]) < 0.15 for x in picture.points[packet]))
        low, high = min(picture.ticks), max(picture.ticks)
        self.assertLessEqual(low, -2.3)
        self.assertGreaterEqual(high, 16.4)
        # The farthest points lie between the axis's ends, in order.
        self.assertLess(picture.ticks[low], min(picture.points[3]))
        self.assertGreater(picture.ticks[high], max(picture.points[2]))

    def test_a_tool_draws_its_runs_beside_what_the_others_left(self):
        bench_picture.save("linux", "Linux runs", "writes", [("idle", [row("morvante", [0.2], [0.3])])], self.folder)
        bench_picture.save("dosbox", "DOSBox runs", "arrivals", [("bios", [row("MORVANTE 1", [-0.1], [-0.5])])],
                           self.folder)
        path = bench_picture.save("linux", "Linux again", "writes", [("idle", [row("morvante", [0.1], [0.1])])],
                                  self.folder)
        text = Picture(path).text
        # The system's last runs replace its earlier ones; the order is the
        # systems', not the tools' last runs'.
        self.assertNotIn("Linux runs", text)
        self.assertLess(text.index("DOSBox runs"), text.index("Linux again"))


if __name__ == "__main__":
    unittest.main()
