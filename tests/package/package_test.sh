#!/usr/bin/env bash
# The Debian package: built by scripts/package.sh, its fields and files checked with dpkg-deb,
# Debian's own checks run on it, then unpacked into a throw-away root from which the installed
# program starts as the menu starts it (the desktop file's Exec line) and serves its main page
# to a stub browser. Prints one TAP line per check and "# pass N" / "# fail N" at the end.
set -uo pipefail
cd "$(dirname "$0")/../.."
repo=$(pwd)
id=example.tolvik.Tolvik

# The start-up checks bind Tolvik's fixed port: in a network namespace of their own.
if [ -z "${TOLVIK_PACKAGE_INNER:-}" ] && command -v unshare >/dev/null && unshare -n true 2>/dev/null; then
  exec unshare -n env TOLVIK_PACKAGE_INNER=1 bash -c 'ip link set lo up && exec "$0"' "$repo/tests/package/package_test.sh"
fi

tmp=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill -9 "$pid" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT

source tests/tap.sh

deb=$(scripts/package.sh 2>"$tmp/package.err" | tail -1)
check "scripts/package.sh builds the package" test -f "$deb"
[ -f "$deb" ] || { cat "$tmp/package.err"; finish; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
field() { dpkg-deb -f "$deb" "$1"; }

control_fields() {
  expect "$(basename "$deb")" "tolvik_${version}_amd64.deb" &&
    expect "$(field Package)" tolvik && expect "$(field Version)" "$version" &&
    expect "$(field Architecture)" amd64 &&
    expect "$(field Recommends)" "fonts-noto-core, fonts-noto-color-emoji, chromium-l10n" || return 1
  local depends
  depends=$(field Depends)
  # The browser and the opener, then what dpkg-shlibdeps found in the binary.
  for wanted in "chromium | google-chrome-stable | microsoft-edge-stable" xdg-utils libcurl4 libsystemd0 "libc6 (>=" \
    "zlib1g (>="; do
    case ", $depends" in *", $wanted"*) ;; *) echo "Depends lacks $wanted: $depends"; return 1 ;; esac
  done
  # The C++ runtime is linked into the program.
  case "$depends" in *libstdc++*) echo "Depends names the C++ runtime: $depends"; return 1 ;; esac
  [ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ]
}
check "control fields: name, version, architecture, Depends with the browser and without the C++ runtime, Recommends the fonts and Chromium's translations" control_fields

contents() {
  # Every entry owned by root; folders 0755; the files exactly these, with these modes.
  dpkg-deb -c "$deb" >"$tmp/contents" || return 1
  if awk '$2 != "root/root"' "$tmp/contents" | grep -q .; then echo "not owned by root:"; awk '$2 != "root/root"' "$tmp/contents"; return 1; fi
  if awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' "$tmp/contents" | grep -q .; then echo "folder modes:"; awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' "$tmp/contents"; return 1; fi
  local actual expected
  actual=$(awk '$1 !~ /^d/ {print $1, $6}' "$tmp/contents" | sort)
  expected=$(sort <<EOF
-rwxr-xr-x ./usr/bin/tolvik
-rw-r--r-- ./usr/share/applications/$id.desktop
-rw-r--r-- ./usr/share/doc/tolvik/changelog.gz
-rw-r--r-- ./usr/share/doc/tolvik/copyright
-rw-r--r-- ./usr/share/icons/hicolor/128x128/apps/$id.png
-rw-r--r-- ./usr/share/icons/hicolor/256x256/apps/$id.png
-rw-r--r-- ./usr/share/icons/hicolor/48x48/apps/$id.png
-rw-r--r-- ./usr/share/icons/hicolor/64x64/apps/$id.png
-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/$id.svg
-rw-r--r-- ./usr/share/man/man1/tolvik.1.gz
-rw-r--r-- ./usr/share/metainfo/$id.metainfo.xml
EOF
)
  [ "$actual" = "$expected" ] || { diff <(echo "$expected") <(echo "$actual"); return 1; }
}
check "contents: the program, menu entry, icons, metainfo, manual page and Debian's files, modes and owners" contents

installed="$tmp/root"
check "unpacks into a throw-away root (dpkg -x)" dpkg -x "$deb" "$installed"
# What the loader maps at each start: the C library and zlib alone. libcurl and libsystemd are
# loaded when first used, the C++ runtime and libm's rounding calls are linked in.
shared_libraries() {
  local needed
  needed=$(readelf -d "$installed/usr/bin/tolvik" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
  expect "$needed" "ld-linux-x86-64.so.2 libc.so.6 libz.so.1 "
}
check "the program needs only the C library and zlib when it starts" shared_libraries
desktop="$installed/usr/share/applications/$id.desktop"
metainfo="$installed/usr/share/metainfo/$id.metainfo.xml"

desktop_fields() {
  local value
  # StartupWMClass is the class the program gives its browser windows (--class), so that the dock
  # shows them under this entry's name and icon.
  for line in "Type=Application" "Name=Tolvik" "Exec=tolvik" "Icon=$id" "Categories=Office;" "StartupNotify=false" \
    "Terminal=false" "StartupWMClass=$id"; do
    grep -qxF "$line" "$desktop" || { echo "no line $line"; return 1; }
  done
  for key in "Name\[he\]" "Comment\[he\]" "Keywords\[he\]"; do
    value=$(sed -n "s/^$key=//p" "$desktop")
    # A Hebrew letter (U+05D0 to U+05EA) in UTF-8, whatever the locale.
    LC_ALL=C grep -q $'\xd7[\x90-\xaa]' <<<"$value" || { echo "$key is not Hebrew: $value"; return 1; }
  done
  value=$(sed -n 's/^Keywords=//p' "$desktop")
  grep -qiw tefillin <<<"$value" || { echo "English keywords: $value"; return 1; }
  # The metainfo names the same id and launches this desktop file.
  grep -qF "<id>$id</id>" "$metainfo" && grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" &&
    grep -qF "<release version=\"$version\"" "$metainfo"
}
check "desktop file: name, Hebrew name and comment, Exec, Icon, category, keywords; metainfo of the same id" desktop_fields

png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
icons() {
  for size in 48 64 128 256; do
    expect "$(png_size "$installed/usr/share/icons/hicolor/${size}x$size/apps/$id.png")" "${size}x$size" || return 1
  done
  cmp "$installed/usr/share/icons/hicolor/scalable/apps/$id.svg" web/logo.svg
}
check "icons: PNG at 48, 64, 128 and 256 px, and the logo as scalable SVG" icons

check "desktop-file-validate" desktop-file-validate "$desktop"
check "appstreamcli validate --no-net" appstreamcli validate --no-net "$metainfo"
check "lintian: no errors" lintian --fail-on error "$deb"

hardened() {
  local tags
  tags=$(lintian --pedantic -I "$deb" 2>/dev/null | grep -E 'hardening-' || true)
  [ -z "$tags" ] || { echo "$tags"; return 1; }
}
check "lintian --pedantic -I: built with Debian's hardening (fortified calls, bind-now relocations)" hardened

manual_page() {
  local page
  page=$(zcat "$installed/usr/share/man/man1/tolvik.1.gz") || return 1
  grep -qxE '\.TH TOLVIK 1 "[0-9]{4}-[0-9]{2}-[0-9]{2}" "Tolvik '"$version"'" "User Commands"' <<<"$page" ||
    { echo "title line: $(grep '^\.TH' <<<"$page")"; return 1; }
  grep -q 'Word files' <<<"$page" && grep -qF -- '\-\-version' <<<"$page" && grep -qF -- '\-\-help' <<<"$page"
}
check "manual page: dated title line with the version; FILES names the Word files; --version and --help" manual_page

# A second build of the same tree, in another folder and a little later, must give the same bytes
# (built file by file or in unity batches, as the first was).
reproducible() {
  local second unity
  sleep 1
  unity=$(sed -n 's/^CMAKE_UNITY_BUILD:[A-Z]*=//p' build/CMakeCache.txt)
  second=$(TOLVIK_PACKAGE_BUILD="$tmp/second-build" scripts/package.sh -DTOLVIK_TESTS=OFF "-DCMAKE_UNITY_BUILD=${unity:-OFF}" 2>"$tmp/second.err" | tail -1)
  [ -f "$second" ] || { cat "$tmp/second.err"; return 1; }
  cmp -s "$deb" "$second" && return 0
  echo "the two packages differ:"
  diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$second") | head -20
  cmp "$deb" "$second" | head -1
  return 1
}
check "two builds of one tree, in two folders, give the same package (SOURCE_DATE_EPOCH from the last commit)" reproducible

# ---- the installed program, started as the menu starts it ----
if [ -n "${TOLVIK_PACKAGE_INNER:-}" ]; then
  mkdir -p "$tmp/home" "$tmp/stubs"
  windows="$tmp/windows.log"
  : >"$windows"
  printf '#!/bin/sh\nfor a in "$@"; do case "$a" in --app=*) echo "${a#--app=}" >> "%s";; --class=*) echo "${a#--class=}" >> "%s";; esac; done\n' \
    "$windows" "$tmp/classes.log" >"$tmp/stubs/chromium"
  printf '#!/bin/sh\nexit 0\n' >"$tmp/stubs/xdg-open"
  chmod +x "$tmp/stubs/chromium" "$tmp/stubs/xdg-open"
  export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/config XDG_DATA_HOME=$tmp/home/data TMPDIR=$tmp
  export PATH=$tmp/stubs:$installed/usr/bin:/usr/bin:/bin DISPLAY=:0
  unset WAYLAND_DISPLAY
  # The Exec line holds no field codes, so its words are the command.
  read -r -a menu_command <<<"$(sed -n 's/^Exec=//p' "$desktop")"

  await_windows() {  # count: waits up to 8 s for that many windows
    for _ in $(seq 400); do [ "$(wc -l <"$windows")" -ge "$1" ] && return 0; sleep 0.02; done
    return 1
  }
  main_page() {
    python3 -c 'import sys, urllib.request; sys.stdout.write(urllib.request.urlopen("http://127.0.0.1:47955/", timeout=5).read().decode())'
  }

  "${menu_command[@]}" &
  first=$!
  started+=("$first")
  served() {
    await_windows 1 && expect "$(head -1 "$windows")" "http://127.0.0.1:47955/" || return 1
    expect "$(readlink "/proc/$first/exe")" "$installed/usr/bin/tolvik" || return 1
    local page
    page=$(main_page) || return 1
    grep -qF 'data-app="VorlenTolvik"' <<<"$page" && grep -qF "data-version=\"$version\"" <<<"$page"
  }
  check "the installed program, started by the desktop file's Exec line, opens its window and serves its main page" served

  window_class() {
    expect "$(head -1 "$tmp/classes.log" 2>/dev/null)" "$(sed -n 's/^StartupWMClass=//p' "$desktop")"
  }
  check "the window's class (--class) is the menu entry's StartupWMClass" window_class

  another_window() {
    "${menu_command[@]}" || return 1  # hands over and ends
    await_windows 2 && expect "$(sed -n 2p "$windows")" "http://127.0.0.1:47955/" && kill -0 "$first"
  }
  check "started again from the menu, it opens one more window on the running copy" another_window
  kill -9 "$first" 2>/dev/null
  wait "$first" 2>/dev/null

  no_display() {
    env -u DISPLAY "$installed/usr/bin/tolvik" 2>"$tmp/no-display.err" &
    local pid=$!
    started+=("$pid")
    for _ in $(seq 400); do grep -q . "$tmp/no-display.err" && break; sleep 0.02; done
    kill -9 "$pid"
    expect "$(cat "$tmp/no-display.err")" "Tolvik: לא נפתח חלון. פתחו בדפדפן את הכתובת http://127.0.0.1:47955/ — בלי חלון שפותח אותה, Tolvik נסגרת מעצמה אחרי 45 שניות." &&
      expect "$(wc -l <"$windows")" 2
  }
  check "without a display it opens no window and says which address to open" no_display
else
  echo "ok $((count += 1)) # SKIP starting the installed program needs a network namespace of its own (unshare -n)"
  skipped=1
fi

finish
