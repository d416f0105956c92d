#!/bin/sh
# Renders the PNG icons in resources/icons/ (and the application icon's
# sizes under resources/icons/hicolor/) from the SVG sources beside this script.
# Needs rsvg-convert (Debian package librsvg2-bin); ImageMagick's built-in SVG
# renderer is used instead when rsvg-convert is missing, with softer edges.
set -eu
cd "$(dirname "$0")"

render() { # render SOURCE SIZE OUTPUT
    if command -v rsvg-convert >/dev/null 2>&1; then
        rsvg-convert --width "$2" --height "$2" --output "$3" "$1"
    else
        convert -background none -density 384 "$1" -resize "$2x$2" "PNG32:$3"
    fi
}

for name in texItem php sh url; do
    render "$name.svg" 32 "../$name.png"
done
render vorozo.svg 64 ../vorozo.png
# The application icon at the sizes desktops look for; the SVG itself is
# installed as the scalable one.
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "../hicolor/${size}x${size}"
    render vorozo.svg "$size" "../hicolor/${size}x${size}/org.vorozo.Vorozo.png"
done
