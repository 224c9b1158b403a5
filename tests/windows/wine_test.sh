#!/usr/bin/env bash
# The Windows program under Wine, as a user meets it: tolvik.exe's file (subsystem, the DLLs it
# needs, icon, version record, manifest), then the program started in a fresh Wine prefix with a
# stub msedge.exe where Edge lives (tests/windows/msedge_stub.cpp): its window, a save with the
# day's backup, saved files with Hebrew names, a PDF, a Word file and the hand-over of a second
# start; then the installer: a silent install, an upgrade while Tolvik runs and a silent uninstall.
# Needs the Windows build (scripts/build-windows.sh). Prints one TAP line per check and
# "# pass N" / "# fail N" at the end.
set -uo pipefail
cd "$(dirname "$0")/../.."
repo=$(pwd)
build=${TOLVIK_WINDOWS_BUILD:-$repo/build-windows}

# Tolvik binds its fixed port and Wine's sockets are the host's: in a network namespace of our own,
# which the wineserver started below lives in too.
if [ -z "${TOLVIK_WINE_INNER:-}" ] && command -v unshare >/dev/null && unshare -n true 2>/dev/null; then
  exec unshare -n env TOLVIK_WINE_INNER=1 bash -c 'ip link set lo up && exec "$0"' "$repo/tests/windows/wine_test.sh"
fi

tmp=$(mktemp -d)
started=()
export WINEPREFIX=$tmp/prefix HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share
# No Mono or Gecko to install, and no file associations taken from the host (an opened PDF or
# Word file must not reach a program outside the prefix); a program that crashes ends at once
# instead of waiting in Wine's debugger.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME" "$WINEPREFIX"
cleanup() {
  for pid in "${started[@]}"; do kill -9 "$pid" 2>/dev/null; done
  wineserver -k 2>/dev/null  # this prefix's server and every process in it
  rm -rf "$tmp"
}
trap cleanup EXIT

source tests/tap.sh

program=$build/tolvik.exe
setup=$build/tolvik-setup.exe
stub=$build/tests/windows/msedge.exe
built() { for f in "$program" "$build/tolvik-quit.exe" "$setup" "$stub"; do [ -f "$f" ] || { echo "missing $f"; return 1; }; done; }
check "the Windows build made tolvik.exe, tolvik-quit.exe, tolvik-setup.exe and the stub browser" built
built >/dev/null || finish
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

# ---- the files themselves ----
objdump=x86_64-w64-mingw32-objdump
# What every Windows 10 and 11 has; the C++ runtime, threads and zlib must be inside the file.
system_dlls="advapi32 bcrypt comctl32 crypt32 gdi32 iphlpapi kernel32 msvcrt mswsock ole32 oleaut32 secur32 shell32 shlwapi user32 userenv winhttp ws2_32"
windows_program() {  # file: 64-bit, GUI subsystem, only system DLLs
  local dump dll
  dump=$($objdump -p "$1") || return 1
  grep -q 'file format pei-x86-64' <<<"$dump" || { echo "$1 is not 64-bit"; return 1; }
  grep -q 'Subsystem.*(Windows GUI)' <<<"$dump" || { echo "$1: $(grep Subsystem <<<"$dump")"; return 1; }
  for dll in $(sed -n 's/^\tDLL Name: //p' <<<"$dump" | tr 'A-Z' 'a-z' | sed 's/\.dll$//'); do
    case " $system_dlls " in *" $dll "*) ;; *) echo "$1 needs $dll.dll"; return 1 ;; esac
  done
}
programs_are_standalone() { windows_program "$program" && windows_program "$build/tolvik-quit.exe" && windows_program "$setup"; }
check "tolvik.exe, tolvik-quit.exe and the installer: 64-bit, no console window, only DLLs that Windows has" programs_are_standalone

resources() {
  local sizes version_text manifest
  sizes=$(wrestool -x -t14 "$program" -o "$tmp/icon.ico" && icotool -l "$tmp/icon.ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | tr '\n' ' ')
  expect "$sizes" "16 20 24 32 40 48 64 256 " || return 1
  version_text=$(wrestool -x -t16 --raw "$program" | strings -el | tr '\n' ' ')
  for wanted in "ProductName Tolvik" "ProductVersion $version" "FileVersion $version" "OriginalFilename tolvik.exe"; do
    case "$version_text" in *"$wanted"*) ;; *) echo "version record lacks $wanted: $version_text"; return 1 ;; esac
  done
  manifest=$(wrestool -x -t24 --raw "$program")
  for wanted in "PerMonitorV2" 'level="asInvoker"' "Microsoft.Windows.Common-Controls"; do
    grep -qF "$wanted" <<<"$manifest" || { echo "manifest lacks $wanted"; return 1; }
  done
}
check "tolvik.exe carries the logo at eight sizes, its version record and a per-monitor DPI-aware manifest" resources

# ---- a fresh prefix with the stub where Edge lives ----
wineserver -p >/dev/null 2>&1  # stays up until the end, in this namespace
wineboot -i >/dev/null 2>&1
user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | head -1)
unix_path() {  # a Windows path of this prefix as a path here
  local p=${1//\\//}
  printf '%s/dosdevices/%s:%s' "$WINEPREFIX" "$(tr 'A-Z' 'a-z' <<<"${p:0:1}")" "${p:2}"
}
profile="C:\\users\\$user"
appdata="$WINEPREFIX/drive_c/users/$user/AppData/Roaming"
localappdata="$WINEPREFIX/drive_c/users/$user/AppData/Local"
edge_dir="$WINEPREFIX/drive_c/Program Files (x86)/Microsoft/Edge/Application"
mkdir -p "$edge_dir" && cp "$stub" "$edge_dir/msedge.exe"
browser_log="$edge_dir/msedge-runs.log"
runs() { [ -f "$browser_log" ] && wc -l <"$browser_log" || echo 0; }
await_runs() {  # count: waits up to 20 s for that many browser starts
  for _ in $(seq 200); do [ "$(runs)" -ge "$1" ] && return 0; sleep 0.1; done
  echo "the browser was started $(runs) times, not $1"
  return 1
}

base=http://127.0.0.1:47955
served() {  # waits up to 30 s for a Tolvik to answer on its port
  for _ in $(seq 300); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 2 "$base/alive")" = 204 ] && return 0
    sleep 0.1
  done
  echo "nothing answers on $base"
  return 1
}
# The checks run in subshells, so a program started in the background reports its end through a
# file: start_bg name command... ; ended name waits up to 15 s for it and gives its exit status.
start_bg() {
  local name=$1
  shift
  rm -f "$tmp/$name.status"
  ("$@" >/dev/null 2>&1 &
   echo $! >"$tmp/$name.pid"
   wait $!
   echo $? >"$tmp/$name.status") 2>/dev/null &
  started+=("$!")
  for _ in $(seq 50); do [ -s "$tmp/$name.pid" ] && break; sleep 0.02; done
  started+=("$(cat "$tmp/$name.pid")")
}
running_bg() { [ ! -f "$tmp/$1.status" ]; }
ended() {
  for _ in $(seq 150); do [ -f "$tmp/$1.status" ] && { cat "$tmp/$1.status"; return 0; }; sleep 0.1; done
  echo "still running"
}
token=
read_token() { token=$(curl -s --max-time 5 "$base/" | sed -n 's/.*var TOKEN = "\([0-9a-f]*\)".*/\1/p' | head -1); [ -n "$token" ]; }
api() {  # path body: the reply body; fails, showing the reply, on a status other than 200
  local reply status
  reply=$(curl -s --max-time 60 -H "X-Token: $token" --data-binary "$2" -w '\n%{http_code}' "$base$1")
  status=${reply##*$'\n'}
  reply=${reply%$'\n'*}
  [ "$status" = 200 ] && { printf '%s\n' "$reply"; return 0; }
  echo "$1: status $status: $reply" >&2
  return 1
}
reply_path() {  # the "path" member of a JSON reply
  python3 -c '
import json, sys
try: print(json.load(sys.stdin)["path"])
except Exception as e: sys.exit("no path in the reply: %r" % e)'
}

# ---- the program ----
# The reminder was turned on, and its log-in start went (an uninstall and a reinstall, say).
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
mkdir -p "$appdata/VorlenTolvik" && printf '{\n "accepted": true,\n "remind": true\n}' >"$appdata/VorlenTolvik/prefs.json"
start_bg first wine "$program"
served >/dev/null && read_token


window() {
  [ -n "$token" ] || { echo "no page with a run token on $base"; return 1; }
  await_runs 1 || return 1
  local expected actual
  expected=$(printf '%s\t' "--app=$base/" "--user-data-dir=$profile\\AppData\\Local\\VorlenTolvik\\window" --no-first-run \
    --no-default-browser-check --disable-features=Translate --autoplay-policy=no-user-gesture-required --window-size=1400,900)
  actual=$(head -1 "$browser_log")
  expect "$actual" "${expected%$'\t'}" || return 1
  grep -qF "data-app=\"VorlenTolvik\" data-version=\"$version\"" <<<"$(curl -s "$base/")"
}
check "started, it serves on 127.0.0.1:47955 and opens Edge with the seven window arguments" window

login_start_again() {
  local value
  value=$(wine reg query "$run_key" /v Tolvik 2>/dev/null | tr -d '\r' | sed -n 's/^    Tolvik    REG_SZ    //p')
  expect "$value" "\"$(winepath -w "$program" 2>/dev/null)\" --remind"
}
check "the reminder on in the preferences, its Run value gone: the start writes it again" login_start_again
[ -n "$token" ] || finish

document='{"people":[{"id":"p1","name":"משה כהן"}],"items":[],"settings":{}}'
saved() {
  api /api/data "$document" >/dev/null || return 1
  expect "$(cat "$appdata/VorlenTolvik/data.json")" "$document" &&
    expect "$(cat "$appdata/VorlenTolvik/backups/data-$(date +%F).json")" "$document" &&
    expect "$(ls "$appdata/VorlenTolvik")" "$(printf 'backups\ndata.json\nprefs.json')"
}
check "a save writes data.json and the day's backup under %APPDATA%\\VorlenTolvik, leaving no temporary file" saved

output_dir="$WINEPREFIX/drive_c/users/$user/Documents/Tolvik"
backup_twice() {
  local first_path second_path
  first_path=$(api /api/backupfile "{\"name\":\"גיבוי בית כהן\",\"data\":$document}" | reply_path) || return 1
  second_path=$(api /api/backupfile "{\"name\":\"גיבוי בית כהן\",\"data\":$document}" | reply_path) || return 1
  expect "$first_path" "$profile\\Documents\\Tolvik\\גיבוי בית כהן.tolvik" &&
    expect "$second_path" "$profile\\Documents\\Tolvik\\גיבוי בית כהן (2).tolvik" || return 1
  expect "$(cat "$(unix_path "$first_path")")" "$document" && expect "$(cat "$(unix_path "$second_path")")" "$document"
}
check "a Hebrew-named backup file saved twice: the plain name, then the name with (2), both with the data" backup_twice

pdf() {
  local before path args expected
  before=$(runs)
  path=$(api /api/pdf "{\"name\":\"רשימה לסופר 19.12.2026\",\"data\":$document,\"parts\":[]}" | reply_path) || return 1
  expect "$path" "$profile\\Documents\\Tolvik\\רשימה לסופר 19.12.2026.pdf" || return 1
  pdfinfo "$(unix_path "$path")" >/dev/null || return 1
  [ ! -e "$(unix_path "$path").part.pdf" ] || { echo "the temporary file stayed"; return 1; }
  expect "$(runs)" "$((before + 1))" || return 1
  args=$(tail -1 "$browser_log")
  expected=$(printf '%s\t' --headless=new --disable-gpu --no-first-run --no-pdf-header-footer \
    "--user-data-dir=$profile\\AppData\\Local\\VorlenTolvik\\print" --run-all-compositor-stages-before-draw \
    --virtual-time-budget=8000 "--print-to-pdf=$path.part.pdf")
  # The last argument is the print page of the job that the export stored.
  case "$args" in "$expected$base/kit?job="?*) ;; *) printf 'browser arguments: %s\n' "$args"; return 1 ;; esac
}
check "a PDF export runs Edge headless with its nine arguments and saves the PDF under its Hebrew name" pdf

word() {
  local path
  path=$(api /api/docx '{"name":"מכתב לסופר","doc":{"title":"בדיקת תפילין","credit":"Tolvik","blocks":[{"t":"h1","runs":[{"text":"תפילין של ראש"}]},{"t":"p","runs":[{"text":"נבדק"}]}]}}' | reply_path) || return 1
  expect "$path" "$profile\\Documents\\Tolvik\\מכתב לסופר.docx" || return 1
  python3 - "$(unix_path "$path")" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None, "a damaged entry"
    body = z.read("word/document.xml").decode("utf-8")
    assert "תפילין של ראש" in body and "נבדק" in body, body[:400]
EOF
}
check "a Word file is saved under its Hebrew name as a whole package with the text" word

hand_over() {
  local before status
  before=$(runs)
  timeout 30 wine "$program" >/dev/null 2>&1
  status=$?
  expect "$status" 0 && await_runs "$((before + 1))" || return 1
  case "$(tail -1 "$browser_log")" in "--app=$base/"$'\t'*) ;; *) echo "second window: $(tail -1 "$browser_log")"; return 1 ;; esac
  running_bg first && served
}
check "a second start opens one more window on the running copy and ends; the first keeps serving" hand_over

quit_first() { api /api/quit '{}' >/dev/null && expect "$(ended first)" 0; }
check "/api/quit ends the program with exit code 0" quit_first

# ---- the installer ----
instdir_win="$profile\\AppData\\Local\\Programs\\Tolvik"
instdir=$(unix_path "$instdir_win")
# Named in both scripts, so that the Start menu's search finds it by its Hebrew name too; an
# earlier version's "Tolvik.lnk" goes.
shortcut="$appdata/Microsoft/Windows/Start Menu/Programs/Tolvik טולביק.lnk"
old_shortcut="$appdata/Microsoft/Windows/Start Menu/Programs/Tolvik.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvik'
reg_values() { wine reg query "$1" 2>/dev/null | tr -d '\r' | sed -n 's/^    \([^ ]*\)    \([^ ]*\)    \(.*\)$/\1=\3/p' | sort; }

install() {
  mkdir -p "$(dirname "$old_shortcut")" && echo old >"$old_shortcut"
  wine "$setup" /S || { echo "the installer failed: $?"; return 1; }
  [ ! -e "$old_shortcut" ] || { echo "the earlier version's shortcut stayed"; return 1; }
  expect "$(ls "$instdir" | tr '\n' ' ')" "tolvik-quit.exe tolvik.exe uninstall.exe " || return 1
  windows_program "$instdir/tolvik.exe" || return 1
  [ -f "$shortcut" ] || { echo "no shortcut"; return 1; }
  expect "$(python3 tests/windows/read_lnk.py "$shortcut")" "$(cat <<EOF
arguments=
icon=$instdir_win\\tolvik.exe
icon_index=0
name=$(sed -n 's/^Comment\[he\]=//p' installer/linux/example.tolvik.Tolvik.desktop)
target=$instdir_win\\tolvik.exe
working_dir=$instdir_win
EOF
)" || return 1
  local values size
  values=$(reg_values "$uninstall_key")
  size=$(sed -n 's/^EstimatedSize=0x//p' <<<"$values")
  [ -n "$size" ] && [ $((16#$size)) -gt 1000 ] || { echo "EstimatedSize: $size"; return 1; }
  expect "$(grep -v '^EstimatedSize=' <<<"$values")" "$(sort <<EOF
DisplayIcon=$instdir_win\\tolvik.exe,0
DisplayName=Tolvik
DisplayVersion=$version
InstallLocation=$instdir_win
NoModify=0x1
NoRepair=0x1
Publisher=Vorlen
QuietUninstallString="$instdir_win\\uninstall.exe" /S
URLInfoAbout=$(sed -n 's/^TOLVIK_SITE_BASE:STRING=//p' "$build/CMakeCache.txt")
UninstallString="$instdir_win\\uninstall.exe"
EOF
)"
}
check "the silent install puts the program under %LOCALAPPDATA%\\Programs\\Tolvik, a Start-menu shortcut named in both scripts with its icon and Hebrew description (the earlier one gone), and the uninstall entry" install

from_start_menu() {
  wine start "$profile\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Tolvik טולביק.lnk" || return 1
  served && read_token && api /api/quit '{}' >/dev/null || return 1
  for _ in $(seq 100); do curl -s -o /dev/null --max-time 1 "$base/alive" || return 0; sleep 0.1; done
  echo "it did not end"
  return 1
}
check "the Start-menu shortcut starts the installed program" from_start_menu

start_bg installed wine "$instdir/tolvik.exe"
served >/dev/null
upgrade() {
  running_bg installed || { echo "the installed program did not run"; return 1; }
  wine "$setup" /S || { echo "the installer failed: $?"; return 1; }
  expect "$(ended installed)" 0 || return 1  # ended through /api/quit, not killed
  [ -f "$instdir/tolvik.exe" ] && [ -n "$(reg_values "$uninstall_key")" ]
}
check "installing over a running Tolvik asks it to end and replaces the program" upgrade

# A Tolvik that the helper can't reach: port 47955 is held by another server, so it serves on a
# port the system chose. Its file stays in use, and a silent install gives up without a change.
python3 -m http.server 47955 --bind 127.0.0.1 >/dev/null 2>&1 &
other_server=$!
disown "$other_server"
started+=("$other_server")
for _ in $(seq 100); do curl -s -o /dev/null --max-time 1 "$base/" && break; sleep 0.05; done
wine reg add "$uninstall_key" /v DisplayVersion /t REG_SZ /d 0.0.1 /f >/dev/null 2>&1
before=$(runs)
start_bg installed wine "$instdir/tolvik.exe"
await_runs "$((before + 1))" >/dev/null
unreachable() {
  case "$(tail -1 "$browser_log")" in --app=http://127.0.0.1:47955/*) echo "it took port 47955"; return 1 ;; esac
  running_bg installed || { echo "the installed program did not run"; return 1; }
  wine "$setup" /S
  expect "$?" 2 || return 1  # NSIS: the install was ended
  running_bg installed && expect "$(reg_values "$uninstall_key" | sed -n 's/^DisplayVersion=//p')" 0.0.1 &&
    expect "$(ls "$instdir" | tr '\n' ' ')" "tolvik-quit.exe tolvik.exe uninstall.exe "
}
check "installing over a Tolvik that can't be asked to end waits, then gives up and changes nothing" unreachable
kill -9 "$(cat "$tmp/installed.pid")" "$other_server" 2>/dev/null
ended installed >/dev/null

# What the program leaves for the user: its data, its browser profiles and a log-in start; and it runs.
mkdir -p "$localappdata/VorlenTolvik/window" && echo kept >"$localappdata/VorlenTolvik/window/marker"
wine reg add "$run_key" /v Tolvik /t REG_SZ /d "\"$instdir_win\\tolvik.exe\" --remind" /f >/dev/null 2>&1
wine reg add "$run_key" /v Other /t REG_SZ /d other.exe /f >/dev/null 2>&1
start_bg installed wine "$instdir/tolvik.exe"
served >/dev/null
uninstall() {
  running_bg installed || { echo "the installed program did not run"; return 1; }
  # The uninstaller runs on from a copy of itself in the temporary folder: wait for its work.
  wine "$instdir/uninstall.exe" /S || { echo "the uninstaller failed: $?"; return 1; }
  for _ in $(seq 300); do [ -e "$instdir" ] || break; sleep 0.1; done
  [ ! -e "$instdir" ] || { echo "left: $(ls "$instdir")"; return 1; }
  expect "$(ended installed)" 0 || return 1
  [ ! -e "$shortcut" ] || { echo "the shortcut stayed"; return 1; }
  expect "$(reg_values "$uninstall_key")" "" && expect "$(reg_values "$run_key" | grep -E '^(Tolvik|Other)=')" "Other=other.exe" || return 1
  expect "$(cat "$appdata/VorlenTolvik/data.json")" "$document" && [ -f "$appdata/VorlenTolvik/backups/data-$(date +%F).json" ] &&
    [ -f "$output_dir/גיבוי בית כהן.tolvik" ] && [ -f "$output_dir/מכתב לסופר.docx" ] &&
    [ -f "$localappdata/VorlenTolvik/window/marker" ]
}
check "the silent uninstall ends Tolvik, removes program, shortcut, uninstall entry and log-in start, and keeps the user's data" uninstall

finish
