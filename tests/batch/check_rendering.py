"""Each kind of the batch tool's plots rendered by librsvg (rsvg-convert, Debian's librsvg2-bin)
into a PNG: the picture has the plot's size and is not empty, and the fitted curve's pixels lie
where the fitted model, evaluated here from the JSON document's parameters, says they must: at
sample points between the data, the pixel in the curve's colour is found within two pixels of
the place the curve's value maps to on the plot's own axes. The band's tint lies between the
curve and the band's edge; the double-reciprocal panel's lines are 1/f(1/u).

rsvg-convert is a Linux program: the test is skipped (exit 77) where it is not installed; a
Windows build runs the tool under Wine and renders its plots on the Linux host."""
import json
import math
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib
from pathlib import Path

SVG = "{http://www.w3.org/2000/svg}"
SKIPPED = 77


# ---- A PNG reader: 8-bit RGB or RGBA, not interlaced, as rsvg-convert writes -----------------

def read_png(path):
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f"{path}: PNG of a kind this reader does not know")
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(line)
        prev = line
    return width, height, channels, rows


class Picture:
    def __init__(self, path):
        self.width, self.height, self.channels, self.rows = read_png(path)

    def rgb(self, x, y):
        """The pixel over a white page (the plot's own background is white)."""
        row, k = self.rows[y], x * self.channels
        r, g, b = row[k], row[k + 1], row[k + 2]
        if self.channels == 4:
            alpha = row[k + 3] / 255.0
            r, g, b = (round(v * alpha + 255 * (1 - alpha)) for v in (r, g, b))
        return r, g, b

    def coloured_share(self):
        count = sum(1 for y in range(self.height) for x in range(self.width)
                    if self.rgb(x, y) != (255, 255, 255))
        return count / (self.width * self.height)

    def nearest(self, x, y, colour, reach):
        """The smallest colour distance to `colour` within `reach` pixels above and below."""
        best = 1e9
        for dy in range(-reach, reach + 1):
            yy = y + dy
            if 0 <= yy < self.height:
                best = min(best, distance(self.rgb(x, yy), colour))
        return best


def distance(a, b):
    return math.sqrt(sum((p - q) ** 2 for p, q in zip(a, b)))


def hex_colour(text):
    return tuple(int(text[k:k + 2], 16) for k in (1, 3, 5))


# ---- The plot's panels, read from its SVG ---------------------------------------------------

class Panel:
    def __init__(self, root, k, log_x=False):
        frame = [e for e in root.iter(SVG + "rect") if e.get("class") == "frame"][k]
        self.left, self.top = float(frame.get("x")), float(frame.get("y"))
        self.right = self.left + float(frame.get("width"))
        self.bottom = self.top + float(frame.get("height"))
        self.log_x = log_x
        labels = [e for e in root.iter(SVG + "text")]
        self.xt = [float(e.text) for e in labels if e.get("class") == "tick-label x"
                   and abs(float(e.get("y")) - (self.bottom + 19)) < 0.01]
        self.yt = [float(e.text) for e in labels if e.get("class") == "tick-label y"
                   and self.top - 0.01 <= float(e.get("y")) - 4 <= self.bottom + 0.01]

    def sx(self, x):
        g = math.log10 if self.log_x else (lambda v: v)
        lo, hi = g(self.xt[0]), g(self.xt[-1])
        return self.left + (g(x) - lo) / (hi - lo) * (self.right - self.left)

    def sy(self, y):
        lo, hi = self.yt[0], self.yt[-1]
        return self.bottom - (y - lo) / (hi - lo) * (self.bottom - self.top)

    def inside(self, sx, sy):
        return self.left + 3 < sx < self.right - 3 and self.top + 3 < sy < self.bottom - 3


# ---- The catalogue's models, written out here -----------------------------------------------

def michaelis_menten(p, s, i):
    return p[1] * s / (s + p[0])


def hill(p, s, i):
    return p[1] * s ** p[2] / (s ** p[2] + p[0] ** p[2])


def competitive(p, s, i):
    return p[1] * s / (p[0] * (1 + i / p[2]) + s)


MODELS = {1: michaelis_menten, 2: hill, 3: competitive}


# ---- The checks -----------------------------------------------------------------------------

class Checker:
    def __init__(self):
        self.failures = 0

    def expect(self, ok, what):
        if not ok:
            self.failures += 1
            print("FAIL:", what)

    def curve(self, name, picture, panel, xs, value, colour, markers, others):
        """The curve's colour within two pixels of each sample that is not under a marker or
        near another curve."""
        checked = 0
        for x in xs:
            px, py = panel.sx(x), panel.sy(value(x))
            if not panel.inside(px, py) or any(math.hypot(px - mx, py - my) < 9
                                               for mx, my in markers):
                continue
            if any(abs(panel.sy(other(x)) - py) < 4 for other in others):
                continue
            d = picture.nearest(round(px - 0.5), round(py - 0.5), colour, 2)
            self.expect(d < 60, f"{name}: no curve pixel near ({px:.1f}, {py:.1f}), x = {x:g}: "
                                f"colour distance {d:.0f}")
            checked += 1
        self.expect(checked >= 10, f"{name}: only {checked} places of the curve checked")


def markers_of(root, cls):
    return [(float(c.get("cx")), float(c.get("cy"))) for c in root.iter(SVG + "circle")
            if c.get("class") == cls]


def fill_of(root, cls):
    return [hex_colour(p.get("stroke")) for p in root.iter(SVG + "path") if p.get("class") == cls]


def path_of(root, cls):
    """The vertices of the first path of that class."""
    path = next(e for e in root.iter(SVG + "path") if e.get("class") == cls)
    return [tuple(map(float, step[1:].split(","))) for step in path.get("d").split()
            if step != "Z"]


def samples(lo, hi, n, log=False):
    if log:
        a, b = math.log10(lo), math.log10(hi)
        return [10 ** (a + (b - a) * (k + 0.5) / n) for k in range(n)]
    return [lo + (hi - lo) * (k + 0.5) / n for k in range(n)]


def main():
    exe, examples, runner = sys.argv[1], Path(sys.argv[2]), sys.argv[3:]
    converter = shutil.which("rsvg-convert")
    if converter is None:
        print("rsvg-convert not found (Debian's librsvg2-bin): skipped")
        return SKIPPED
    check = Checker()
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        for name in ("puromycin.dat", "inhibition_competitive.dat", "dose_response.csv"):
            shutil.copy(examples / name, work / name)
        dose = (examples / "dose_response.csv").read_text(encoding="utf-8").split("\n", 1)[1]
        (work / "dose.csv").write_text("conc,response,sd\n" + dose, encoding="utf-8")
        kinds = [
            ("plain", ["puromycin.dat"], False),
            ("log-x and band", ["--model", "2", "--x1", "conc", "--y", "response", "--log-x",
                                "--band", "dose.csv"], True),
            ("sd error bars", ["--model", "2", "--weight", "sd", "--sd", "sd", "dose.csv"], False),
            ("replicate means", ["--replicates", "mean", "puromycin.dat"], False),
            ("lineweaver-burk", ["--plot", "lineweaver-burk", "inhibition_competitive.dat"], False),
        ]
        for k, (name, args, log_x) in enumerate(kinds):
            svg, out = work / f"plot{k}.svg", work / f"out{k}.json"
            run = subprocess.run([*runner, exe, "--svg", svg.name, "--json", out.name, *args],
                                 cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                                 text=True)
            if run.returncode != 0:
                check.expect(False, f"{name}: exit status {run.returncode}: {run.stderr}")
                continue
            png = work / f"plot{k}.png"
            convert = subprocess.run([converter, "-o", str(png), str(svg)], capture_output=True,
                                     text=True)
            check.expect(convert.returncode == 0, f"{name}: rsvg-convert: {convert.stderr}")
            if convert.returncode != 0:
                continue
            root = ET.parse(svg).getroot()
            picture = Picture(png)
            size = (float(root.get("width")), float(root.get("height")))
            check.expect((picture.width, picture.height) == size,
                         f"{name}: picture {picture.width} x {picture.height}, plot {size}")
            share = picture.coloured_share()
            check.expect(share > 0.03, f"{name}: only {share:.1%} of the picture is drawn")

            entry = json.loads(out.read_text())["files"][0]
            p = [q["value"] for q in entry["parameters"]]
            model = MODELS[entry["model"]]
            main_panel = Panel(root, 0, log_x)
            levels = sorted({pt.get("x2", 0.0) for pt in entry["points"]})
            colours = fill_of(root, "fit-curve")
            check.expect(len(colours) == len(levels), f"{name}: {len(colours)} curves")
            markers = markers_of(root, "data-point")
            xs = samples(main_panel.xt[0], main_panel.xt[-1], 60, log_x)
            curves = [lambda x, i=level: model(p, x, i) for level in levels]
            for k, (level, colour) in enumerate(zip(levels, colours)):
                check.curve(f"{name}, level {level:g}", picture, main_panel, xs, curves[k],
                            colour, markers, curves[:k] + curves[k + 1:])
            # A curve drawn somewhere else would fail: 25 pixels off it is not its colour.
            if name == "plain":
                for x in xs[10:20]:
                    px, py = main_panel.sx(x), main_panel.sy(model(p, x, 0.0)) - 25
                    d = picture.nearest(round(px - 0.5), round(py - 0.5), colours[0], 2)
                    check.expect(d > 100, f"{name}: curve colour 25 pixels off the curve")
            if "--band" in args:
                # Halfway between the curve and the band's edge the band's tint shows: the curve's
                # colour at a fifth over white.
                tint = tuple(0.2 * c + 0.8 * 255 for c in colours[0])
                band = path_of(root, "confidence-band")
                curve = path_of(root, "fit-curve")
                check.expect(len(band) == 2 * 241 and len(curve) == 241,
                             f"{name}: {len(band)} band and {len(curve)} curve vertices")
                checked = 0
                # The band's upper edge and the curve share their samples.
                for (px, edge), (_, cy) in list(zip(band[:241], curve))[30:220:6]:
                    y = (edge + cy) / 2
                    if cy - edge < 8 or not main_panel.inside(px, y) or any(
                            math.hypot(px - mx, y - my) < 9 for mx, my in markers):
                        continue
                    pixel = picture.rgb(round(px - 0.5), round(y - 0.5))
                    check.expect(distance(pixel, tint) < 25,
                                 f"{name}: band pixel {pixel} at ({px:.0f}, {y:.0f}), tint {tint}")
                    checked += 1
                check.expect(checked >= 10, f"{name}: only {checked} places of the band checked")
            if "lineweaver-burk" in args:
                lb = Panel(root, 2)
                lb_colours = fill_of(root, "lb-curve")
                us = samples(lb.xt[0], lb.xt[-1], 120)
                lb_markers = markers_of(root, "lb-point")
                lines = [lambda u, i=level: 1.0 / model(p, 1.0 / u, i) for level in levels]
                for k, (level, colour) in enumerate(zip(levels, lb_colours)):
                    check.curve(f"{name}, 1/v at level {level:g}", picture, lb, us, lines[k],
                                colour, lb_markers, lines[:k] + lines[k + 1:])
            print(f"{name}: {picture.width} x {picture.height}, {share:.1%} drawn")
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
