#!/usr/bin/env bash
# Installs what is missing, builds, and starts Vorozo. Without a display it
# starts a virtual one, so that the command line still has a running Vorozo.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh run
tools/build.sh

# Register the desktop entry for this user, so that the desktop (and Vorozo
# itself) knows the program is installed.
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
icons="${XDG_DATA_HOME:-$HOME/.local/share}/icons/hicolor/64x64/apps"
mkdir -p "$apps" "$icons"
sed "s|^Exec=vorozo|Exec=$PWD/build/vorozo|" resources/org.vorozo.Vorozo.desktop > "$apps/org.vorozo.Vorozo.desktop"
cp resources/icons/vorozo.png "$icons/org.vorozo.Vorozo.png"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" build/vorozo "$@"
fi
exec build/vorozo "$@"
