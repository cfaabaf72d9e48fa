"""The batch tool's SVG plots read by Python's own XML parser: each parses, is an SVG document
and holds one data point and one residual point per data row (the count the JSON reports)."""
import json
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

SVG = "{http://www.w3.org/2000/svg}"


def main() -> int:
    # Any further arguments are the command that runs the program (Wine for a Windows build).
    exe, examples, runner = sys.argv[1], Path(sys.argv[2]), sys.argv[3:]
    names = ["puromycin.dat", "noncompetitive.dat", "inhibition_mixed.dat"]
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        for name in names:
            shutil.copy(examples / name, work / name)
        run = subprocess.run([*runner, exe, "--svg", "plot.svg", "--json", "out.json", *names],
                             cwd=work, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stderr)
            return 1
        doc = json.loads((work / "out.json").read_text())
        failures = 0
        for entry in doc["files"]:
            root = ET.parse(work / entry["svg"]).getroot()
            circles = [c.get("class") for c in root.iter(SVG + "circle")]
            counts = {k: circles.count(k) for k in ("data-point", "residual-point")}
            ok = root.tag == SVG + "svg" and all(v == entry["ndata"] for v in counts.values())
            print(f"{entry['svg']}: ndata {entry['ndata']}, {counts} {'ok' if ok else 'WRONG'}")
            failures += 0 if ok else 1
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
