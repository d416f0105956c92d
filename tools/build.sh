#!/usr/bin/env bash
# Configures (once) and builds everything into build/. With
# VOROZO_WARNINGS_AS_ERRORS=1 in the environment (as CI sets it), a new
# configuration treats compiler warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
  werror=OFF
  [ "${VOROZO_WARNINGS_AS_ERRORS:-0}" = 1 ] && werror=ON
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOROZO_WARNINGS_AS_ERRORS=$werror >/dev/null
fi
cmake --build build -- --quiet
