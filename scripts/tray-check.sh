#!/usr/bin/env bash
# Checks under Xvfb that the tray icon docks into a real XEmbed tray host
# (trayer), and that it docks again after the host is killed and restarted.
# Run on demand; prints the window trees it judged by.
#   scripts/tray-check.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build/release}")
command -v trayer >/dev/null || { echo "tray-check: trayer is not installed" >&2; exit 2; }
command -v xwininfo >/dev/null || { echo "tray-check: xwininfo is not installed" >&2; exit 2; }

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export REPETORA_AUDIO=virtual REPETORA_DATA_DIR="$data" XDG_DATA_HOME="$data/xdg"
export XDG_RUNTIME_DIR="$data"
# A sanitizer build: the desktop libraries' own leftovers are not ours.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/scripts/lsan-desktop-libraries.supp}"

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -u
  program=$1
  app= tray=
  fail() { echo "tray-check: FAIL: $*"; xwininfo -root -tree
           [ -n "$app" ] && { kill -TERM "$app" 2>/dev/null; wait "$app" 2>/dev/null; }
           [ -n "$tray" ] && kill "$tray" 2>/dev/null; exit 1; }

  # The docked icon: a window named "repetora" somewhere below the panel.
  panelId() { xwininfo -root -tree | awk "/\"panel\": \\(\"panel\" \"trayer\"\\)/ {print \$1; exit}"; }
  docked() {
    local panel
    panel=$(panelId)
    [ -n "$panel" ] && xwininfo -id "$panel" -tree | grep -q "\"repetora\": (\"repetora\""
  }
  waitFor() {  # condition, seconds
    local i
    for ((i = 0; i < $2 * 10; i++)); do "$1" && return 0; sleep 0.1; done
    return 1
  }
  notDocked() { ! docked; }
  mainHidden() {
    local w
    w=$(xwininfo -root -tree | awk "/\"泽乐VE3doraz V6.0.1\"/ {print \$1; exit}")
    [ -n "$w" ] && xwininfo -id "$w" | grep -q "Map State: IsUnMapped"
  }
  startTray() {
    trayer --edge top --align right --width 10 &
    tray=$!
    # Only the trayer of this display is ours to stop (read once it runs).
    ours() { [ "$(cat /proc/$tray/comm 2>/dev/null)" = trayer ] &&
             tr "\0" "\n" </proc/$tray/environ | grep -qx "DISPLAY=$DISPLAY"; }
    waitFor ours 2 || fail "trayer $tray is not on $DISPLAY"
  }
  panelTree() { xwininfo -id "$(panelId)" -tree | grep -v "^$"; }

  startTray
  sleep 0.5
  "$program" --hide-after 500 &
  app=$!

  waitFor docked 10 || fail "the icon never docked"
  waitFor mainHidden 5 || fail "the window did not hide"
  echo "== docked before the restart (trayer $tray):"; panelTree

  kill "$tray"; wait "$tray" 2>/dev/null
  tray=
  waitFor notDocked 5 || fail "the panel outlived its trayer"
  kill -0 "$app" 2>/dev/null || fail "the program ended with its tray host"

  startTray
  waitFor docked 10 || fail "the icon did not dock again after the restart"
  mainHidden || fail "the window came back with the icon"
  echo "== docked again after the restart (trayer $tray):"; panelTree

  kill -TERM "$app"; wait "$app"
  rc=$?
  kill "$tray"; wait "$tray" 2>/dev/null
  [ "$rc" = 0 ] || { echo "tray-check: FAIL: the program ended with $rc"; exit 1; }
  echo "tray-check: OK"
' tray-check "$build/bin/repetora"
