# Sourced by the runners of tests that need a display or a session bus of their own. Everything
# started here is ended, by its id, when the runner exits.
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

# A virtual display, 1024x768 unless a size is given ("1600x900"); sets DISPLAY. Tried again when
# the display it names does not answer (two servers starting at once on one machine have been seen
# to collide).
start_display() {
  local size=${1:-1024x768}
  for _ in 1 2 3; do
    exec 3< <(Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp 2>/dev/null)
    local xvfb=$!
    pids+=("$xvfb")
    read -r -t 10 display <&3 || { echo "Xvfb did not start"; exit 1; }
    export DISPLAY=":$display"
    command -v xprop >/dev/null || return 0
    for _ in $(seq 50); do xprop -root >/dev/null 2>&1 && return 0; sleep 0.1; done
    kill "$xvfb" 2>/dev/null || true
  done
  echo "no display answered"
  exit 1
}

# A window manager on that display, so windows get the frame and title bar a desktop gives them.
start_window_manager() {
  command -v openbox >/dev/null || { echo "SKIP: openbox is not installed"; exit 0; }
  openbox --sm-disable --config-file /dev/null >/dev/null 2>&1 &
  pids+=($!)
  # Up to 30 s: on a machine busy compiling it was seen to take over 5.
  for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    sleep 0.1
  done
  echo "the window manager did not start"
  exit 1
}

# A private session bus; sets DBUS_SESSION_BUS_ADDRESS.
start_session_bus() {
  exec 4< <(dbus-daemon --session --nofork --print-address=1 --print-pid=1 2>/dev/null)
  read -r -t 10 address <&4 || { echo "dbus-daemon did not start"; exit 1; }
  read -r -t 10 buspid <&4 || true
  pids+=("$buspid")
  export DBUS_SESSION_BUS_ADDRESS=$address
}
