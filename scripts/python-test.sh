#!/usr/bin/env bash
# Installs the Python module from this clone as the README's install command does, into the
# virtual environment build/python-env (made with Debian's python3, seeing its packages; pip
# reaches no network), and runs its tests against the Release batch tool, which they compare it
# with (build/release/rivolantrex-batch: run the release preset first).
set -euo pipefail
cd "$(dirname "$0")/.."
# PEP 8, with lines of up to 99 characters (as PEP 8 allows, and as the C++ code's 100).
/usr/bin/python3 -m pycodestyle --max-line-length=99 --exclude=build python bench/*.py
/usr/bin/python3 -m pyflakes python/rivolantrex python/tests python/setup.py bench/*.py
env=build/python-env
[ -x "$env/bin/python" ] || /usr/bin/python3 -m venv --system-site-packages "$env"
"$env/bin/pip" install --quiet --no-build-isolation --no-index ./python
RIVOLANTREX_BATCH="$PWD/build/release/rivolantrex-batch" \
  "$env/bin/python" -m pytest -q -p no:cacheprovider python/tests
