#!/usr/bin/env bash
# Installs the Debian packages Vorozo needs that are missing; silent when
# everything is there. Usage: tools/install-deps.sh [run|test]
set -euo pipefail

# dpkg-dev: dpkg-shlibdeps works out the Debian package's dependencies.
build=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-qpa-plugins libqt6dbus6
       libx11-dev libx11-xcb-dev libxtst-dev libxi-dev libxdamage-dev libxcb-res0-dev libgtest-dev libbenchmark-dev
       dpkg-dev)
# php runs the PHP snippets; the fonts draw Japanese text and emoji.
run=(php-cli fonts-noto-cjk fonts-noto-color-emoji xvfb)
# A virtual display, a window manager, tools that type, click, copy and
# take screenshots like a user, a terminal to paste into, a private session
# bus for the notification tests, a Tk program (wish) that keeps the
# clipboard across its copies, the formatter the format check uses, and
# clang with its libFuzzer and sanitizer runtimes for tools/fuzz.sh, and
# the checks of the Debian package (desktop entry, AppStream, lintian).
tests=(xvfb xdotool openbox xclip xterm zenity imagemagick x11-utils dbus-daemon tk clang-format clang libclang-rt-dev
       desktop-file-utils appstream lintian)

wanted=("${build[@]}" "${run[@]}")
[ "${1:-run}" = test ] && wanted+=("${tests[@]}")

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
