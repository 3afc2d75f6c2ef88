#!/usr/bin/env bash
# Runs a command on a private X server (Xvfb) of its own, with Qt on the xcb platform.
# The server picks a free display itself (-displayfd), so runs in parallel never race for one.
#   xvfb-test.sh [--wm] COMMAND...
# --wm starts a window manager (openbox) on that display first and runs the command once it has taken the
# screen; VELT_WINDOW_MANAGER names it to the command.
set -u
wm=0
if [ "${1:-}" = "--wm" ]; then
  wm=1
  shift
fi
tmp=$(mktemp -d) || exit 1
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
server=$!
manager=
cleanup() {
  [ -n "$manager" ] && { kill "$manager" 2>/dev/null; wait "$manager" 2>/dev/null; }
  kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$tmp"
}
trap cleanup EXIT
# Wait for the server to name its display (a hang guard of 60 s, not a timing).
for _ in $(seq 600); do
  [ -s "$tmp/display" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$tmp/xvfb.log" >&2; echo "xvfb-test: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$tmp/display" ] || { echo "xvfb-test: Xvfb named no display" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
if [ "$wm" = 1 ]; then
  # A configuration of its own: nothing of the user's (or of a desktop session) changes what the tests meet.
  mkdir -p "$tmp/config"
  XDG_CONFIG_HOME="$tmp/config" openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
  manager=$!
  # The manager has taken the screen when the root window names its check window and that window names
  # itself back (a hang guard of 60 s, not a timing).
  taken=0
  for _ in $(seq 600); do
    kill -0 "$manager" 2>/dev/null || { cat "$tmp/openbox.log" >&2; echo "xvfb-test: openbox did not start" >&2; exit 1; }
    check=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p')
    if [ -n "$check" ] && xprop -id "$check" -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "$check"; then
      taken=1
      break
    fi
    sleep 0.1
  done
  [ "$taken" = 1 ] || { cat "$tmp/openbox.log" >&2; echo "xvfb-test: openbox did not take the screen" >&2; exit 1; }
  export VELT_WINDOW_MANAGER=openbox
fi
"$@"
