#!/usr/bin/env bash
# Builds the Debian package from the install rules into build/package/ and
# prints its path. Install it with: sudo apt install ./build/package/vorozo_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
rm -rf build/package
cpack --config build/CPackConfig.cmake -G DEB -B "$PWD/build/package" >/dev/null
rm -rf build/package/_CPack_Packages
ls "$PWD"/build/package/vorozo_*.deb
