#!/usr/bin/env bash
# Installs what is missing, builds, installs Vorozo for this user (~/.local:
# the program, its desktop entry and icons for the application menu, the
# manual page and the shell completion), and starts that copy. Without a
# display it starts a virtual one, so that the command line still has a
# running Vorozo.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh run
tools/build.sh
prefix="$HOME/.local"
cmake --install build --prefix "$prefix" --strip >/dev/null
# What was put there, for removing it; cpack rewrites install_manifest.txt.
cp build/install_manifest.txt build/user_install_manifest.txt

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$prefix/bin/vorozo" "$@"
fi
exec "$prefix/bin/vorozo" "$@"
