#!/usr/bin/env bash
# Installs what is missing, builds, installs into dist/ and starts Dialtrove
# on its embedded database: the window program when a display is present
# (DISPLAY or WAYLAND_DISPLAY), the headless service otherwise or with
# --headless. Arguments are passed on (e.g. ./run.sh -delay 5, ./run.sh -lang bg).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)"
cmake --install build/release --prefix dist >/dev/null

exec dist/dialtrove "$@"
