#!/usr/bin/env bash
# scripts/check-display: a display that does not answer is told with what to do, never passed on
# to Qt; a display that answers, or a platform named by the user, lets the program start.
set -uo pipefail
check="$1"
fail=0
expect() {  # expect <exit code> <text in the message or ""> <environment assignments...>
  local code="$1" text="$2"
  shift 2
  local out rc
  out=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DISPLAY "$@" "$check" 2>&1)
  rc=$?
  if [[ "$rc" != "$code" ]] || [[ -n "$text" && "$out" != *"$text"* ]]; then
    echo "FAIL: $* -> exit $rc (expected $code${text:+ with \"$text\"}): $out"
    fail=1
  fi
}
if ! command -v xdpyinfo >/dev/null 2>&1; then
  echo "xdpyinfo (x11-utils, installed by scripts/deps) is missing"
  exit 77
fi
# A display number that no server holds.
n=90
while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
expect 1 "the display :$n does not answer" DISPLAY=":$n"
expect 1 "xvfb-run -a scripts/run" DISPLAY=":$n"
expect 1 "needs a desktop session" DISPLAY=
expect 0 "" DISPLAY=":$n" QT_QPA_PLATFORM=offscreen
# A Wayland name without its compositor is no display either.
expect 1 "does not answer" DISPLAY=":$n" WAYLAND_DISPLAY="no-such-wayland-socket" XDG_RUNTIME_DIR=/tmp
if command -v xvfb-run >/dev/null 2>&1; then
  # xvfb-run -a picks its number before its server starts, so a server started meanwhile by
  # anything else can take it: one more try then, on the next free number.
  for _ in 1 2; do
    out=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM xvfb-run -a "$check" 2>&1)
    rc=$?
    [[ "$out" == *"Xvfb failed to start"* ]] || break
  done
  if [[ "$rc" != 0 ]]; then
    echo "FAIL: on a virtual screen -> exit $rc: $out"
    fail=1
  fi
fi
exit $fail
