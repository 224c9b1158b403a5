#!/bin/sh
# Re-renders the built-in images and the desktop icons from their SVG sources.
# The PNGs are committed (the images are embedded into the program, the icons go
# into the Linux package), so run this after editing web/logo.svg or
# web/emblem.svg and commit the results.
# Needs rsvg-convert (Debian: librsvg2-bin), icotool (icoutils) and netpbm. Output is 8-bit RGBA with a
# transparent background outside the round badge.
set -eu
cd "$(dirname "$0")/../web"

rsvg-convert -b none -w 256 -h 256 logo.svg -o logo.png
rsvg-convert -b none -w 192 -h 192 emblem.svg -o emblem.png
# The pages' large icons, which the browser gives the application window (its icon in the dock and
# the task switcher) and the desktop keeps when a page is installed.
for size in 192 512; do
  rsvg-convert -b none -w "$size" -h "$size" logo.svg -o "icon-$size.png"
done

# The program icon of the Windows build: one .ico with the sizes Explorer, the Start menu and the
# task bar ask for; the largest is kept as PNG inside the file, as Windows expects it.
ico_tmp=$(mktemp -d)
for size in 16 20 24 32 40 48 64 256; do
  rsvg-convert -b none -w "$size" -h "$size" logo.svg -o "$ico_tmp/$size.png"
done
mkdir -p ../installer/windows
icotool -c -o ../installer/windows/tolvik.ico "$ico_tmp"/16.png "$ico_tmp"/20.png "$ico_tmp"/24.png \
  "$ico_tmp"/32.png "$ico_tmp"/40.png "$ico_tmp"/48.png "$ico_tmp"/64.png -r "$ico_tmp"/256.png
# The installer's welcome and finish pages: the logo on white, 164 by 314 as NSIS wants it.
rsvg-convert -b white -w 120 -h 120 logo.svg -o "$ico_tmp/welcome.png"
pngtopnm "$ico_tmp/welcome.png" | pnmpad -white -left 22 -right 22 -top 60 -bottom 134 |
  ppmtobmp -bpp 24 >../installer/windows/welcome.bmp 2>/dev/null
rm -rf "$ico_tmp"

# The menu icon at the sizes of the desktop's icon theme (hicolor).
mkdir -p ../installer/linux/icons
for size in 48 64 128 256; do
  rsvg-convert -b none -w "$size" -h "$size" logo.svg -o "../installer/linux/icons/$size.png"
done
