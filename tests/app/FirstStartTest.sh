#!/usr/bin/env bash
# The installed program on a fresh account, started as its desktop entry starts it: installed
# into a temporary prefix and run with a new HOME and no XDG folders or library paths, it makes
# its program folder and comes up with its main window on the new database, not with the message
# of a missing file. With Xvfb and the X tools the window itself is looked at (a normal window,
# not a message box, with the program's icon); otherwise the program runs on the offscreen
# platform and holds its new database open.
#   FirstStartTest.sh <build folder>
set -uo pipefail
build="$1"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [[ -s "$work/program.log" ]] && { echo "--- the program's output:"; cat "$work/program.log"; }
  exit 1
}

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "the installation failed"; }
program="$work/prefix/bin/SMSVantor"
[[ -x "$program" ]] || fail "the installation has no $program"
grep -qx 'Exec=SMSVantor %f' "$work/prefix/share/applications/smsvantor.desktop" ||
  fail "the desktop entry does not start SMSVantor"
mkdir -p "$work/home"
folder="$work/home/.local/share/SMSVantor"
run=(env -i PATH="/usr/bin:/bin" HOME="$work/home" LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=Europe/Berlin)

# Starts a virtual screen and sets display to it once it answers a client: Xvfb picks a free
# number itself (-displayfd); the second try names a number of its own. -noreset keeps the server
# from resetting when the probe's connection closes, just as the program connects.
start_display() {
  local try n
  display=""
  for try in 1 2; do
    : >"$work/display"
    if [[ $try == 1 ]]; then
      Xvfb -displayfd 5 -nolisten tcp -noreset -screen 0 1280x1024x24 5>"$work/display" >"$work/xvfb.log" 2>&1 &
    else
      n=$((200 + RANDOM % 300))
      while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
      Xvfb ":$n" -displayfd 5 -nolisten tcp -noreset -screen 0 1280x1024x24 5>"$work/display" >"$work/xvfb.log" 2>&1 &
    fi
    xvfb_pid=$!
    pids+=("$xvfb_pid")
    for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
    if [[ -s "$work/display" ]]; then
      display=":$(head -n1 "$work/display")"
      for _ in $(seq 100); do
        env -i PATH="/usr/bin:/bin" DISPLAY="$display" xwininfo -root >/dev/null 2>&1 && return 0
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
      done
    fi
    echo "try $try: the virtual screen ${display:-} did not answer: $(cat "$work/xvfb.log")"
    kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  done
  return 1
}

if command -v Xvfb >/dev/null && command -v xwininfo >/dev/null && command -v xprop >/dev/null; then
  start_display || fail "Xvfb did not start"
  "${run[@]}" DISPLAY="$display" "$program" >"$work/program.log" 2>&1 &
  pids+=($!)
  program_pid=$!
  shown=""
  for _ in $(seq 300); do
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
    for id in $(xwininfo -display "$display" -root -children 2>/dev/null | awk '/"SMSVantor" "SMSVantor"/ {print $1}'); do
      xwininfo -display "$display" -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
      # The window's own type comes first (Qt adds NORMAL after it as the fall-back).
      type=$(xprop -display "$display" -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | sed -n 's/.* = \([A-Z_]*\).*/\1/p')
      if [[ "$type" == _NET_WM_WINDOW_TYPE_NORMAL ]]; then
        shown="$id"
      elif [[ "$type" == _NET_WM_WINDOW_TYPE_DIALOG ]]; then
        fail "the program shows a message box: $(xprop -display "$display" -id "$id" WM_NAME)"
      fi
    done
    [[ -n "$shown" ]] && break
    sleep 0.1
  done
  [[ -n "$shown" ]] || fail "no main window within 30 s"
  # The icon may follow the window's first mapping by a moment.
  icon=""
  for _ in $(seq 100); do
    if xprop -display "$display" -id "$shown" _NET_WM_ICON 2>/dev/null | grep -q '_NET_WM_ICON(CARDINAL) = '; then
      icon=1
      break
    fi
    sleep 0.1
  done
  [[ -n "$icon" ]] || fail "the main window has no icon"
else
  "${run[@]}" QT_QPA_PLATFORM=offscreen "$program" >"$work/program.log" 2>&1 &
  pids+=($!)
  program_pid=$!
  open=""
  for _ in $(seq 300); do
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
    if ls -l "/proc/$program_pid/fd" 2>/dev/null | grep -q "$folder/SMSVantor.db$"; then open=1; break; fi
    sleep 0.1
  done
  [[ -n "$open" ]] || fail "the program did not open its database within 30 s"
fi

# What the first start made: the installation's work.
[[ "$(head -c 15 "$folder/SMSVantor.db")" == "SQLite format 3" ]] || fail "no database in $folder"
[[ -d "$folder/Images" ]] || fail "no Images folder"
for hosts in "$work/prefix/share/smsvantor"/smshosts0*.txt; do
  cmp -s "$hosts" "$folder/$(basename "$hosts")" || fail "$(basename "$hosts") was not put into the program folder"
done

# A program folder made before this build, with its database but no hosts files: the first start
# of the installed program, and of the build tree's, adds the hosts files the folder lacks.
for candidate in "$program" "$build/client/app/SMSVantor"; do
  home="$work/home-$(basename "$(dirname "$(dirname "$candidate")")")"
  old="$home/.local/share/SMSVantor"
  mkdir -p "$old"
  "$work/prefix/bin/smsvantor-createdb" "$old/SMSVantor.db" >/dev/null || fail "smsvantor-createdb failed"
  env -i PATH="/usr/bin:/bin" HOME="$home" LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=Europe/Berlin QT_QPA_PLATFORM=offscreen \
    "$candidate" >"$work/program.log" 2>&1 &
  pids+=($!)
  candidate_pid=$!
  open=""
  for _ in $(seq 300); do
    kill -0 "$candidate_pid" 2>/dev/null || fail "$candidate ended"
    if ls -l "/proc/$candidate_pid/fd" 2>/dev/null | grep -q "$old/SMSVantor.db$"; then open=1; break; fi
    sleep 0.1
  done
  [[ -n "$open" ]] || fail "$candidate did not open $old/SMSVantor.db within 30 s"
  for hosts in "$work/prefix/share/smsvantor"/smshosts0*.txt; do
    cmp -s "$hosts" "$old/$(basename "$hosts")" || fail "$candidate did not add $(basename "$hosts") to a folder made before"
  done
  kill "$candidate_pid" && wait "$candidate_pid" 2>/dev/null
done
echo "the installed program came up on $folder/SMSVantor.db"
