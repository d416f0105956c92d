#!/usr/bin/env bash
# Builds the Debian package from the install rules into build/package/ and
# prints its path. Install it with: sudo apt install ./build/package/vorozo_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
rm -rf build/package
mkdir -p build/package
if ! cpack --config build/CPackConfig.cmake -G DEB -B "$PWD/build/package" >build/package/cpack.log 2>&1; then
  cat build/package/cpack.log >&2
  exit 1
fi
rm -f build/package/cpack.log
rm -rf build/package/_CPack_Packages
ls "$PWD"/build/package/vorozo_*.deb
