"""The benchmarks as one picture: each bench tool (tools/bench_dos.sh,
tools/bench_linux.sh, tools/bench_windows.sh) keeps the errors of packets
2 and 3 in every run of its last benchmark in a file of its own in the
picture's folder, and draws the picture again from all of them, so that it
shows every system measured there, each as its tool last found it.

The picture is an SVG written here directly: for each system a time axis
of its own (the error, measured minus expected, in ms) fitted to its
points, a row for each way it was run, and a point for each run's packet
2 and packet 3.

    tools/python.sh -m morvante.bench_picture [FOLDER]
        draws FOLDER/benchmarks.svg again
"""

import json
import math
import os
import subprocess
import sys

from morvante import REPO

# Where the tools put their figures and the picture unless told otherwise.
DEFAULT_FOLDER = os.path.join(REPO, "build", "bench")
PICTURE = "benchmarks.svg"
# The systems in the order the picture shows them, by the name each tool
# saves its figures under.
SYSTEMS = ("dosbox", "linux", "windows")

PACKET_STYLES = {2: ("#1f77b4", "circle"), 3: ("#d62728", "diamond")}
ROW_HEIGHT = 22
LABEL_WIDTH = 330
PLOT_WIDTH = 640
MARGIN = 16


def add_arguments(parser, earlier):
    """Every bench tool's --before PATH (earlier: what that path is, an
    earlier build run beside this one) and --picture-dir DIR."""
    parser.add_argument("--before", metavar="PATH", help="%s, run beside this one" % earlier)
    parser.add_argument("--picture-dir", metavar="DIR", default=DEFAULT_FOLDER,
                        help="where the figures for the picture go (default build/bench)")


def check_before(args, fail=None):
    """Stops at once where --before names no file: through fail(text) where
    the tool has its own way to stop, else with the text."""
    if args.before and not os.path.isfile(args.before):
        text = "--before %s: no such file" % args.before
        if fail:
            fail(text)
        raise SystemExit(text)


def shown(path):
    """A path as the tools print it: from the repository's root where it is
    inside it."""
    path = os.path.abspath(path)
    inside = os.path.relpath(path, REPO)
    return path if inside.startswith("..") else inside


def builds_note(before, after):
    """What "before" and "after" are in a tool's runs with --before: the
    two builds, each by the commit of the tree it lies in where that is a
    git clone (no machine's paths: the picture goes into doc/)."""
    return "before: the earlier build given by --before%s; after: the present build%s" % (
        commit_of(before), commit_of(after))


def commit_of(path):
    """' (commit abc1234)' for a file in a git clone, with ' and changes'
    where the clone's files differ from that commit; '' elsewhere."""
    folder = os.path.dirname(os.path.abspath(path))
    try:
        head = subprocess.run(["git", "-C", folder, "rev-parse", "--short", "HEAD"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
        changed = subprocess.run(["git", "-C", folder, "status", "--porcelain", "--untracked-files=no"],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    except OSError:  # no git
        return ""
    if head.returncode != 0:
        return ""
    return " (commit %s%s)" % (head.stdout.strip(), " and changes" if changed.stdout.strip() else "")


def save(system, title, note, groups, folder=None, builds=None):
    """Keeps one tool's figures for the picture and draws it again; returns
    the picture's path. groups: [(heading, [row, ...])], each row a dict
    with "label", "packet2" and "packet3" (errors in ms, one a run);
    builds: what the rows' "before" and "after" are (builds_note), where
    there are two builds."""
    folder = folder or DEFAULT_FOLDER
    os.makedirs(folder, exist_ok=True)
    figures = {"title": title, "note": note, "builds": builds,
               "groups": [{"heading": heading, "rows": rows} for heading, rows in groups]}
    with open(os.path.join(folder, system + ".json"), "w") as f:
        json.dump(figures, f, indent=1)
    return draw(folder)


# Steps of a linear axis, and the values a logarithmic one marks: 1, 2
# and 5 in each decade.
STEPS = (0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50)
MARKS = tuple(m * 10.0 ** k for k in range(-2, 3) for m in (1, 2, 5))
# The narrowest spread of a row's points that a linear axis must still
# show this wide; below it the system gets a logarithmic axis.
ROW_SPREAD_PX = 24
# The least room between two marks of a logarithmic axis.
MARK_ROOM_PX = 30


class Scale:
    """A system's own time axis, fitted to its points: linear where that
    shows the spread of every row, else linear within +-linear ms of 0 and
    logarithmic beyond, so that rows a few hundredths of a millisecond wide
    show beside rows twenty milliseconds wide."""

    def __init__(self, rows):
        values = [v for r in rows for v in r["packet2"] + r["packet3"]] or [0.0]
        spreads = [max(r["packet2"] + r["packet3"]) - min(r["packet2"] + r["packet3"])
                   for r in rows if len(r["packet2"] + r["packet3"]) > 1]
        self.linear = None
        self._linear_axis(min(values + [0.0]), max(values + [0.0]))
        narrowest = min(spreads) if spreads else 0.0
        if narrowest > 0 and narrowest / (self.high - self.low) * PLOT_WIDTH < ROW_SPREAD_PX:
            self._log_axis(min(values), max(values), narrowest)

    def _linear_axis(self, low, high):
        step = next((s for s in STEPS if (high - low) / s <= 12), STEPS[-1])
        # Whole steps around the points, a step more where a point would
        # lie on an end (0 may: it is where the points begin).
        self.low = step * math.floor(low / step + 1e-9)
        self.high = step * math.ceil(high / step - 1e-9)
        if low < 0 and self.low > low - step / 4:
            self.low -= step
        if high > 0 and self.high < high + step / 4:
            self.high += step
        count = int(round((self.high - self.low) / step))
        self.ticks = [self.low + n * step for n in range(count + 1)]

    def _log_axis(self, low, high, narrowest):
        self.linear = max([m for m in MARKS if m <= narrowest] or [MARKS[0]])
        # The points' ends, 0 within a linear part of each, and a little
        # room beyond them.
        self.low, self.high = min(low, -self.linear), max(high, self.linear)
        room = 0.03 * (self._f(self.high) - self._f(self.low))
        self.low, self.high = self._value(self._f(self.low) - room), self._value(self._f(self.high) + room)
        # From 0 outward, each mark with room enough from the last one kept.
        self.ticks = [0.0]
        for sign, end in ((1, self.high), (-1, self.low)):
            last = self.x(0.0)
            for m in MARKS:
                if m < self.linear:
                    continue
                if m > abs(end):
                    break
                if abs(self.x(sign * m) - last) >= MARK_ROOM_PX:
                    self.ticks.append(sign * m)
                    last = self.x(sign * m)
        self.ticks.sort()

    def _value(self, f):
        return math.copysign(self.linear * (10 ** abs(f) - 1), f)

    def _f(self, value):
        if self.linear is None:
            return value
        return math.copysign(math.log10(1 + abs(value) / self.linear), value)

    def x(self, value):
        return MARGIN + LABEL_WIDTH + (self._f(value) - self._f(self.low)) / (
            self._f(self.high) - self._f(self.low)) * PLOT_WIDTH

    def caption(self):
        if self.linear is None:
            return "error, ms"
        return "error, ms (logarithmic beyond %s)" % tick_text(self.linear).replace("+", "\u00b1")


def tick_text(value):
    return "%+g" % round(value, 6)


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def marker(shape, x, y, colour):
    # Every shape's paint as attributes, not only through the style sheet:
    # a renderer that does not read the sheet (ImageMagick's own) would draw
    # it with a black stroke.
    if shape == "circle":
        return '<circle cx="%.1f" cy="%.1f" r="3" fill="%s" fill-opacity="0.55" stroke="none"/>' % (x, y, colour)
    return ('<path d="M%.1f %.1fl3.5 3.5l-3.5 3.5l-3.5 -3.5z" fill="%s" fill-opacity="0.55" stroke="none"/>'
            % (x, y - 3.5, colour))


def draw(folder=None):
    """Draws the picture from the figures the folder holds; returns its path."""
    folder = folder or DEFAULT_FOLDER
    systems = []
    for system in SYSTEMS:
        path = os.path.join(folder, system + ".json")
        if os.path.exists(path):
            with open(path) as f:
                systems.append(dict(json.load(f), name=system))

    drawn = []
    y = MARGIN + 44
    for system in systems:
        bands, grid, body = [], [], []
        scale = Scale([r for g in system["groups"] for r in g["rows"]])
        y += 10
        body.append('<text x="%d" y="%d" class="system">%s</text>' % (MARGIN, y + 12, escape(system["title"])))
        y += 18
        for line in (system["note"], system.get("builds")):
            if line:
                body.append('<text x="%d" y="%d" class="note">%s</text>' % (MARGIN, y + 10, escape(line)))
                y += 15
        y += 4

        def ticks_at(y_text):
            for tick in scale.ticks:
                body.append('<text x="%.1f" y="%d" class="tick">%s</text>' % (scale.x(tick), y_text, tick_text(tick)))

        body.append('<text x="%d" y="%d" class="caption">%s</text>' % (MARGIN + 8, y + 10, escape(scale.caption())))
        ticks_at(y + 10)
        y += 14
        axis_top = y
        for group in system["groups"]:
            body.append('<text x="%d" y="%d" class="group">%s</text>' % (MARGIN + 8, y + 14, escape(group["heading"])))
            y += ROW_HEIGHT - 4
            for n, row in enumerate(group["rows"]):
                if n % 2 == 0:
                    bands.append('<rect x="%d" y="%d" width="%d" height="%d" fill="#f3f3f3" stroke="none"/>'
                                 % (MARGIN, y, LABEL_WIDTH + PLOT_WIDTH, ROW_HEIGHT))
                body.append('<text x="%d" y="%d" class="row">%s</text>'
                            % (MARGIN + 16, y + ROW_HEIGHT - 7, escape(row["label"])))
                for packet, offset in ((2, 7), (3, 15)):
                    colour, shape = PACKET_STYLES[packet]
                    for value in row["packet%d" % packet]:
                        body.append(marker(shape, scale.x(value), y + offset, colour))
                y += ROW_HEIGHT
        for tick in scale.ticks:
            grid.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="%s" stroke-width="1"/>'
                        % (scale.x(tick), axis_top, scale.x(tick), y + 2, "#888" if tick == 0 else "#ddd"))
        ticks_at(y + 14)
        y += 18
        # Each system a group of its own: its bands, then its grid over
        # them, then its labels and points.
        drawn += ['<g id="%s">' % system["name"]] + bands + grid + body + ["</g>"]

    width = 2 * MARGIN + LABEL_WIDTH + PLOT_WIDTH
    height = y + 30
    legend_x = MARGIN + LABEL_WIDTH
    legend = [
        '<text x="%d" y="%d" class="title">When packets 2 and 3 start: error against 50 and 570 ms after packet 1,'
        ' one point a run</text>' % (MARGIN, MARGIN + 12),
        marker("circle", legend_x + 4, MARGIN + 27, PACKET_STYLES[2][0]),
        '<text x="%d" y="%d" class="row">packet 2</text>' % (legend_x + 12, MARGIN + 31),
        marker("diamond", legend_x + 84, MARGIN + 27, PACKET_STYLES[3][0]),
        '<text x="%d" y="%d" class="row">packet 3</text>' % (legend_x + 92, MARGIN + 31),
        '<text x="%d" y="%d" class="row">error, ms (measured - expected); 0 is on time; each system on a scale'
        ' of its own</text>' % (legend_x + 170, MARGIN + 31),
        '<text x="%d" y="%d" class="note">Made by python/morvante/bench_picture.py from the runs of tools/bench_dos.sh,'
        ' tools/bench_linux.sh and tools/bench_windows.sh.</text>' % (MARGIN, height - 12),
    ]
    style = ("text{font-family:sans-serif;font-size:12px;fill:#222}"
             ".title{font-size:14px;font-weight:bold}.system{font-size:13px;font-weight:bold}"
             ".group{font-style:italic}.note{font-size:11px;fill:#555}.caption{font-size:10px;fill:#555}"
             ".tick{font-size:10px;text-anchor:middle;fill:#555}")
    svg = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
           % (width, height, width, height),
           '<style>%s</style>' % style, '<rect width="100%" height="100%" fill="white" stroke="none"/>']
    svg += drawn + legend
    svg.append("</svg>")
    path = os.path.join(folder, PICTURE)
    with open(path, "w") as f:
        f.write("\n".join(svg) + "\n")
    return path


if __name__ == "__main__":
    print(draw(sys.argv[1] if len(sys.argv) > 1 else None))
