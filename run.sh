#!/usr/bin/env bash
# Installs what is missing, builds, installs into dist/ and starts Dialtrove
# on its embedded database. Arguments are passed on to the program
# (e.g. ./run.sh --headless, ./run.sh -delay 5).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)"
cmake --install build/release --prefix dist >/dev/null

# The window program is not there yet: the service runs headless, with or
# without a display.
exec dist/dialtrove --headless "$@"
