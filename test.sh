#!/usr/bin/env bash
# Installs what is missing, checks the layer order and the formatting,
# builds, runs every test, then each fuzz target briefly (tools/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh test
tools/check-layers.sh
tools/check-format.sh
tools/build.sh
ctest --test-dir build --output-on-failure -j2 "$@"
tools/fuzz.sh 20
