#!/bin/sh
# Re-renders the built-in images and the desktop icons from their SVG sources.
# The PNGs are committed (the images are embedded into the program, the icons go
# into the Linux package), so run this after editing web/logo.svg or
# web/emblem.svg and commit the results.
# Needs rsvg-convert (Debian: librsvg2-bin). Output is 8-bit RGBA with a
# transparent background outside the round badge.
set -eu
cd "$(dirname "$0")/../web"

rsvg-convert -b none -w 256 -h 256 logo.svg -o logo.png
rsvg-convert -b none -w 192 -h 192 emblem.svg -o emblem.png

# The menu icon at the sizes of the desktop's icon theme (hicolor).
mkdir -p ../installer/linux/icons
for size in 48 64 128 256; do
  rsvg-convert -b none -w "$size" -h "$size" logo.svg -o "../installer/linux/icons/$size.png"
done
