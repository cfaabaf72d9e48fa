"""Builds the rivolantrex package from a clone of the project, without network.

CMake builds the compiled part (python/CMakeLists.txt) with the project's libraries and
options, in build/python-<interpreter> of the clone, and setuptools packages it with the
Python part. Needs what scripts/deps.sh installs: pybind11-dev, python3-dev, CMake and the
libraries' sources.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent.parent


def project_version():
    """The release number, written once: in the project() line of CMakeLists.txt."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(rivolantrex VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = ROOT / "build" / f"python-{sys.implementation.cache_tag}"
        subprocess.run(
            ["cmake", "-S", str(ROOT), "-B", str(build),
             "-DCMAKE_BUILD_TYPE=Release", "-DRIVO_PYTHON=ON",
             "-DRIVO_BUILD_TESTS=OFF", "-DRIVO_BUILD_BENCH=OFF",
             f"-DPython3_EXECUTABLE={sys.executable}"],
            check=True)
        command = ["cmake", "--build", str(build), "--target", "_rivolantrex"]
        if "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
            command += ["-j", str(os.cpu_count() or 2)]
        subprocess.run(command, check=True)
        built = build / "python" / self.get_ext_filename("_rivolantrex")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(version=project_version(),
      ext_modules=[Extension("rivolantrex._rivolantrex", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
