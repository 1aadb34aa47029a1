"""The benchmarks' picture (morvante.bench_picture): every run a point where
its error is on its system's axis, each system's axis wide enough for
every point and fitted so that the spread of each of its rows shows, the
builds named, every shape painted by its own attributes, and each tool's
figures kept beside the others'."""

import os
import re
import shutil
import tempfile
import unittest
import xml.etree.ElementTree as ET

from morvante import bench_picture

SVG = "{http://www.w3.org/2000/svg}"
# How wide the points of a row must lie at least, in pixels, where they
# differ by more than nothing: what a reader still tells apart.
SPREAD_SHOWN_PX = 20


def row(label, packet2, packet3):
    return {"label": label, "packet2": packet2, "packet3": packet3}


def point_x(element):
    if element.tag == SVG + "circle":
        return float(element.get("cx"))
    return float(re.match(r"M([-\d.]+) ", element.get("d")).group(1))


class System:
    """What a drawn picture shows of one system: its axis's ticks by value,
    its points of each packet row by row (x, in the order of the rows),
    and its text."""

    def __init__(self, group):
        self.ticks = {}
        for t in group.iter(SVG + "text"):
            if t.get("class") == "tick":
                self.ticks[float(t.text)] = float(t.get("x"))
        self.text = [t.text for t in group.iter(SVG + "text")]
        rows = {}
        for element in group:
            if element.tag in (SVG + "circle", SVG + "path"):
                packet = 2 if element.tag == SVG + "circle" else 3
                y = float(element.get("cy")) if packet == 2 else float(re.match(r"M[-\d.]+ ([-\d.]+)",
                                                                                  element.get("d")).group(1)) + 3.5
                # A row's packet 2 points lie 7 px below its top, packet 3's 15.
                top = round(y - (7 if packet == 2 else 15))
                rows.setdefault(top, {2: [], 3: []})[packet].append(point_x(element))
        self.rows = [rows[top] for top in sorted(rows)]


class Picture:
    def __init__(self, path):
        self.root = ET.parse(path).getroot()
        self.systems = {g.get("id"): System(g) for g in self.root.iter(SVG + "g")}
        self.text = [t.text for t in self.root.iter(SVG + "text")]


class BenchPicture(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="morvante_picture_")
        self.addCleanup(shutil.rmtree, self.folder)

    def test_each_run_is_a_point_at_its_error_on_its_system_s_axis(self):
        # One system on a linear axis, one whose rows differ so much in
        # width that it needs the logarithmic one.
        figures = {
            "windows": [row("before", [0.0, 2.0, 16.4], [-2.3, 4.0]), row("after", [1.0], [0.0])],
            "linux": [row("before", [0.02, 0.05, 0.1], [0.06, 0.2, 0.3]), row("after", [1.0, 5.0, 20.0], [-0.5, 2.0])],
        }
        for system, rows in figures.items():
            path = bench_picture.save(system, system + " <COM9> & co", "writes", [("runs", rows)], self.folder)
        picture = Picture(path)
        for system, rows in figures.items():
            drawn = picture.systems[system]
            with self.subTest(system=system):
                self.assertIn(system + " <COM9> & co", drawn.text)
                self.assertEqual([(len(r[2]), len(r[3])) for r in drawn.rows],
                                 [(len(r["packet2"]), len(r["packet3"])) for r in rows])
                values = sorted((v, x) for r, d in zip(rows, drawn.rows) for packet in (2, 3)
                                for v, x in zip(r["packet%d" % packet], d[packet]))
                # Each point where its value lies among the ticks.
                for value, x in values:
                    below = max(t for t in drawn.ticks if t <= value)
                    above = min(t for t in drawn.ticks if t >= value)
                    self.assertTrue(drawn.ticks[below] - 0.15 <= x <= drawn.ticks[above] + 0.15, (value, x))
                    if value in drawn.ticks:
                        self.assertAlmostEqual(x, drawn.ticks[value], delta=0.15)
                # A larger error further right, and every point inside the
                # plot, clear of the labels and the edge.
                self.assertEqual([x for _, x in values], sorted(x for _, x in values))
                left = bench_picture.MARGIN + bench_picture.LABEL_WIDTH
                self.assertLess(left, values[0][1])
                self.assertGreater(left + bench_picture.PLOT_WIDTH, values[-1][1])
        # The axis says which it is.
        self.assertIn("error, ms", picture.systems["windows"].text)
        self.assertTrue(any(t.startswith("error, ms (logarithmic beyond \u00b1") for t in picture.systems["linux"].text))
        self.assertTrue({1.0, 10.0} <= set(picture.systems["linux"].ticks))

    def test_each_system_s_scale_shows_the_spread_of_its_rows(self):
        # As the machines gave them: DOSBox's rows a few milliseconds wide;
        # on Linux a shell script twenty wide beside the program's rows a
        # few hundredths wide; Wine's in between.
        figures = {
            "dosbox": [row("before", [-1.5, -0.04, 0.48], [-1.46, 0.44]), row("after", [-0.37, 0.63], [-2.7, -1.3])],
            "linux": [row("script", [1.41, 3.23, 7.93], [3.87, 13.58, 20.18]),
                      row("real-time", [0.01, 0.03, 0.07], [0.0, 0.03, 0.05]),
                      row("ordinary", [0.01, 0.06, 4.34], [0.02, 3.73])],
            "windows": [row("before", [0.68, 2.9], [1.38, 6.53]), row("after", [0.16, 1.10], [0.12, 1.38])],
        }
        for system, rows in figures.items():
            path = bench_picture.save(system, system, "writes", [("runs", rows)], self.folder)
        picture = Picture(path)
        for system, rows in figures.items():
            for label, drawn in zip([r["label"] for r in rows], picture.systems[system].rows):
                with self.subTest(system=system, row=label):
                    xs = drawn[2] + drawn[3]
                    self.assertGreaterEqual(max(xs) - min(xs), SPREAD_SHOWN_PX, xs)

    def test_names_the_builds_and_paints_every_shape_itself(self):
        builds = bench_picture.builds_note(os.path.join(bench_picture.REPO, "build", "morvante"),
                                           os.path.join(bench_picture.REPO, "build", "morvante"))
        self.assertRegex(builds, r"^before: the earlier build given by --before( \(commit \w+( and changes)?\))?; "
                                 r"after: the present build( \(commit \w+( and changes)?\))?$")
        path = bench_picture.save("linux", "Linux", "writes", [("idle", [row("before: morvante", [0.1], [0.2]),
                                                                          row("after: morvante", [0.1], [0.1])])],
                                  self.folder, builds=builds)
        picture = Picture(path)
        self.assertIn(builds, picture.systems["linux"].text)
        # A renderer that reads no style sheet still draws no edge round a
        # band or a point (ImageMagick's gave the bands a black one).
        for shape in ("rect", "circle", "path"):
            for element in picture.root.iter(SVG + shape):
                with self.subTest(shape=shape):
                    self.assertEqual(element.get("stroke"), "none")
                    self.assertTrue(element.get("fill"))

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
