"""The benchmarks as one picture: each bench tool (tools/bench_dos.sh,
tools/bench_linux.sh, tools/bench_windows.sh) keeps the errors of packets
2 and 3 in every run of its last benchmark in a file of its own in the
picture's folder, and draws the picture again from all of them, so that it
shows every system measured there, each as its tool last found it.

The picture is an SVG written here directly: one time axis (the error,
measured minus expected, in ms), a row for each way a system was run, and
a point for each run's packet 2 and packet 3.

    tools/python.sh -m morvante.bench_picture [FOLDER]
        draws FOLDER/benchmarks.svg again
"""

import json
import os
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


def save(system, title, note, groups, folder=None):
    """Keeps one tool's figures for the picture and draws it again; returns
    the picture's path. groups: [(heading, [row, ...])], each row a dict
    with "label", "packet2" and "packet3" (errors in ms, one a run)."""
    folder = folder or DEFAULT_FOLDER
    os.makedirs(folder, exist_ok=True)
    figures = {"title": title, "note": note,
               "groups": [{"heading": heading, "rows": rows} for heading, rows in groups]}
    with open(os.path.join(folder, system + ".json"), "w") as f:
        json.dump(figures, f, indent=1)
    return draw(folder)


def nice_step(span):
    for step in (0.5, 1, 2, 5, 10, 20):
        if span / step <= 12:
            return step
    return 50


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def marker(shape, x, y, colour):
    if shape == "circle":
        return '<circle cx="%.1f" cy="%.1f" r="3" fill="%s" fill-opacity="0.55"/>' % (x, y, colour)
    return ('<path d="M%.1f %.1fl3.5 3.5l-3.5 3.5l-3.5 -3.5z" fill="%s" fill-opacity="0.55"/>'
            % (x, y - 3.5, colour))


def draw(folder=None):
    """Draws the picture from the figures the folder holds; returns its path."""
    folder = folder or DEFAULT_FOLDER
    systems = []
    for system in SYSTEMS:
        path = os.path.join(folder, system + ".json")
        if os.path.exists(path):
            with open(path) as f:
                systems.append(json.load(f))
    values = [v for s in systems for g in s["groups"] for r in g["rows"] for v in r["packet2"] + r["packet3"]]
    low = min([-1.0] + values)
    high = max([1.0] + values)
    step = nice_step(high - low)
    low = step * (int(low / step) - (1 if low < 0 else 0))
    high = step * (int(high / step) + 1)

    def x_of(value):
        return MARGIN + LABEL_WIDTH + (value - low) / (high - low) * PLOT_WIDTH

    body = []
    y = MARGIN + 56
    for system in systems:
        y += 8
        body.append('<text x="%d" y="%d" class="system">%s</text>' % (MARGIN, y + 12, escape(system["title"])))
        y += 18
        body.append('<text x="%d" y="%d" class="note">%s</text>' % (MARGIN, y + 10, escape(system["note"])))
        y += 16
        for group in system["groups"]:
            body.append('<text x="%d" y="%d" class="group">%s</text>' % (MARGIN + 8, y + 14, escape(group["heading"])))
            y += ROW_HEIGHT - 4
            for n, row in enumerate(group["rows"]):
                if n % 2 == 0:
                    body.append('<rect x="%d" y="%d" width="%d" height="%d" class="band"/>'
                                % (MARGIN, y, LABEL_WIDTH + PLOT_WIDTH, ROW_HEIGHT))
                body.append('<text x="%d" y="%d" class="row">%s</text>'
                            % (MARGIN + 16, y + ROW_HEIGHT - 7, escape(row["label"])))
                for packet, offset in ((2, 7), (3, 15)):
                    colour, shape = PACKET_STYLES[packet]
                    for value in row["packet%d" % packet]:
                        body.append(marker(shape, x_of(value), y + offset, colour))
                y += ROW_HEIGHT
    plot_top, plot_bottom = MARGIN + 56, y + 4

    axis = []
    tick = low
    while tick <= high + 1e-9:
        x = x_of(tick)
        axis.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" class="%s"/>'
                    % (x, plot_top, x, plot_bottom, "zero" if abs(tick) < 1e-9 else "grid"))
        axis.append('<text x="%.1f" y="%d" class="tick">%+g</text>' % (x, plot_bottom + 14, tick))
        axis.append('<text x="%.1f" y="%d" class="tick">%+g</text>' % (x, plot_top - 4, tick))
        tick += step
    width = 2 * MARGIN + LABEL_WIDTH + PLOT_WIDTH
    height = plot_bottom + 40
    legend_x = MARGIN + LABEL_WIDTH
    legend = [
        '<text x="%d" y="%d" class="title">When packets 2 and 3 start: error against 50 and 570 ms after packet 1,'
        ' one point a run</text>' % (MARGIN, MARGIN + 12),
        marker("circle", legend_x + 4, MARGIN + 27, PACKET_STYLES[2][0]),
        '<text x="%d" y="%d" class="row">packet 2</text>' % (legend_x + 12, MARGIN + 31),
        marker("diamond", legend_x + 84, MARGIN + 27, PACKET_STYLES[3][0]),
        '<text x="%d" y="%d" class="row">packet 3</text>' % (legend_x + 92, MARGIN + 31),
        '<text x="%d" y="%d" class="row">error, ms (measured - expected); 0 is on time</text>'
        % (legend_x + 170, MARGIN + 31),
        '<text x="%d" y="%d" class="note">Made by python/morvante/bench_picture.py from the runs of tools/bench_dos.sh,'
        ' tools/bench_linux.sh and tools/bench_windows.sh.</text>' % (MARGIN, plot_bottom + 32),
    ]
    style = ("text{font-family:sans-serif;font-size:12px;fill:#222}"
             ".title{font-size:14px;font-weight:bold}.system{font-size:13px;font-weight:bold}"
             ".group{font-style:italic}.note{font-size:11px;fill:#555}.tick{font-size:10px;text-anchor:middle;fill:#555}"
             ".band{fill:#f3f3f3}.grid{stroke:#ddd;stroke-width:1}.zero{stroke:#888;stroke-width:1}")
    svg = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
           % (width, height, width, height),
           '<style>%s</style>' % style, '<rect width="100%" height="100%" fill="white"/>']
    # Bands first, then the grid over them, then the labels and points.
    svg += [b for b in body if b.startswith("<rect")] + axis + [b for b in body if not b.startswith("<rect")] + legend
    svg.append("</svg>")
    path = os.path.join(folder, PICTURE)
    with open(path, "w") as f:
        f.write("\n".join(svg) + "\n")
    return path


if __name__ == "__main__":
    print(draw(sys.argv[1] if len(sys.argv) > 1 else None))
