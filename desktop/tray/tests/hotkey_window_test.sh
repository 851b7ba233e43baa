#!/usr/bin/env bash
# The quick-note hotkey in the real window, on a virtual X display with a window manager (openbox)
# and without one: over a card open in the main window, Ctrl+Alt+N and a note typed at once, with
# no pause, then Ctrl+Enter, 20 times and then 50 times in a row. Every note is filed whole, and
# the card keeps what it held. The keys are sent through the X server (XTEST), so the server's own
# event times decide, as they do for an author. Every wait is for a condition, bounded.
# Usage: hotkey_window_test.sh <tessomar-desktop> <companion>
set -euo pipefail
app=$1
companion=$2
for tool in Xvfb xdotool openbox; do
  command -v "$tool" >/dev/null || { echo "hotkey_window_test: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

tmp=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# Waits until `$@` succeeds, looking again every 50 ms, for at most `limit` seconds.
wait_for() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}
nonempty() { [ -s "$1" ]; }
exists() { [ -e "$1" ]; }
has_text() { grep -qF -- "$2" "$1" 2>/dev/null; }

# The notes filed so far, one line each, sorted.
notes_in() {
  local book="$1/tessomar/札记簿.tsm"
  [ -d "$book" ] || return 0
  find "$book" -name '*.md' -not -path '*/.tessomar/*' -print0 | xargs -0 -r cat | sort
}
count_is() { [ "$(notes_in "$1" | grep -c .)" -ge "$2" ]; }

run_case() {
  local with_wm=$1 name=$2
  local dir="$tmp/$name"
  mkdir -p "$dir/home" "$dir/root" "$dir/run" "$dir/home/书"
  chmod 700 "$dir/run"
  export HOME="$dir/home" TESSOMAR_ROOT="$dir/root" XDG_RUNTIME_DIR="$dir/run" QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY XDG_SESSION_TYPE DBUS_SESSION_BUS_ADDRESS
  # What this test looks at is the keys; the system's D-Bus library keeps a buffer to the exit,
  # which a sanitizer build would report as the window's failure.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  # A display of its own, the first free one, said once the server takes connections.
  Xvfb -displayfd 1 -screen 0 1240x820x24 -nolisten tcp >"$dir/display" 2>"$dir/xvfb.log" &
  local xvfb=$!
  pids+=("$xvfb")
  wait_for 60 nonempty "$dir/display" || { echo "$name: Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n 1 "$dir/display")"
  local wm=""
  if [ "$with_wm" = 1 ]; then
    openbox --startup "touch $dir/wm-ready" >/dev/null 2>&1 &
    wm=$!
    pids+=("$wm")
    wait_for 60 exists "$dir/wm-ready" || { echo "$name: openbox did not start" >&2; return 1; }
  fi

  local card="$dir/home/书/稿.md"
  printf '开头。\n' >"$card"
  "$companion" init "$dir/home/书" >/dev/null
  "$app" "$card" >"$dir/app.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  # The card is open with the keyboard once a key typed reaches its file (the hotkey is registered
  # before the card opens); a key typed earlier lands elsewhere, so it is typed until one lands.
  local ready=0
  for _ in $(seq 1 60); do
    xdotool type --delay 0 "k"
    if wait_for 3 has_text "$card" "k"; then ready=1; break; fi
  done
  [ "$ready" = 1 ] || { echo "$name: the card never took the keyboard" >&2; cat "$dir/app.log" >&2; return 1; }
  wait_for 10 has_text "$card" "开头"
  local before
  before=$(cat "$card")

  local expected=() total=0
  for rounds in 20 50; do
    for i in $(seq 1 "$rounds"); do
      total=$((total + 1))
      xdotool key ctrl+alt+n type --delay 0 "qn $total end"
      xdotool key ctrl+Return
      expected+=("qn $total end")
    done
    if ! wait_for 120 count_is "$dir/home" "$total"; then
      echo "$name: $total notes typed, these filed:" >&2
      notes_in "$dir/home" >&2
      return 1
    fi
  done
  # The session's end saves the editor: whatever reached the card is in its file after the exit.
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  if [ "$status" != 0 ]; then
    echo "$name: the window ended with $status" >&2
    tail -n 40 "$dir/app.log" >&2
    return 1
  fi
  local want got
  want=$(printf '%s\n' "${expected[@]}" | sort)
  got=$(notes_in "$dir/home")
  if [ "$want" != "$got" ]; then
    echo "$name: the notes differ from what was typed" >&2
    diff <(echo "$want") <(echo "$got") >&2 || true
    return 1
  fi
  if [ "$(cat "$card")" != "$before" ]; then
    echo "$name: the open card changed: $(cat "$card")" >&2
    return 1
  fi
  [ -z "$wm" ] || kill "$wm"
  kill "$xvfb"
  echo "$name: $total notes filed whole, the card unchanged"
}

run_case 1 with-openbox
run_case 0 without-window-manager
