#!/usr/bin/env bash
# Installs the Debian packages the build needs when they are missing (a fresh machine has the
# compiler, CMake, GoogleTest and Google Benchmark, but not these), then fetches the source of the
# mathematical library that both builds compile in (scripts/libm-source.sh). GSL and hyperfine
# serve only the benchmarks' comparison with GSL (bench/peer_bench, bench/process_compare.sh),
# GNU time its peak-memory figures, MPFR and SLEEF the comparison of mathematical libraries
# (bench/math_accuracy, bench/math_bench); mandoc the manual pages' lint test, dpkg-dev the Debian
# package's dependency list and the unpacking of the source package, lintian the Debian package's
# check, librsvg2-bin (rsvg-convert) the test that renders the SVG plots, GNU parallel the test of
# a run split into shards. clang with its sanitizer runtimes (the fuzz targets, the clang build), clang-format and clang-tidy
# come with the build machines; they are named so that a machine without them gets them. The Python module (python/) is built with pybind11 against
# Debian's python3 and installed by its pip, offline, into a virtual environment that sees Debian's
# NumPy, pandas and pytest; SciPy is the peer of its benchmark (bench/python_fit_table.py), and
# pycodestyle and pyflakes check the Python code.
set -euo pipefail
needed=(libcli11-dev nlohmann-json3-dev libgsl-dev hyperfine time mandoc dpkg-dev lintian
  libmpfr-dev libsleef-dev librsvg2-bin parallel clang libclang-rt-14-dev clang-format clang-tidy
  pybind11-dev python3-dev python3-venv python3-pip python3-setuptools python3-wheel
  python3-numpy python3-pandas python3-pytest python3-scipy python3-pycodestyle python3-pyflakes)
missing=()
for pkg in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
"$(dirname "$0")/libm-source.sh"
