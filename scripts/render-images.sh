#!/bin/sh
# Re-renders the built-in images from their SVG sources.
# The PNGs are committed and embedded into the program, so run this after
# editing web/logo.svg or web/emblem.svg and commit the results.
# Needs rsvg-convert (Debian: librsvg2-bin). Output is 8-bit RGBA with a
# transparent background outside the round badge.
set -eu
cd "$(dirname "$0")/../web"

rsvg-convert -b none -w 256 -h 256 logo.svg -o logo.png
rsvg-convert -b none -w 192 -h 192 emblem.svg -o emblem.png
