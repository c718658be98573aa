# An X server of the test's own, for the tests that drive a window (tests/e2e, tests/win).

# start_xvfb DIR LOG: Xvfb at SCREEN_W x SCREEN_H on a display number it picks itself, so
# that tests running side by side never meet. It writes that number into a fifo in DIR once
# it accepts clients; its output goes to LOG. Sets XVFB_PID and exports DISPLAY, and
# CORVELIN_WINE_DISPLAY for the programs run under Wine (wine-run keeps them off any other
# display). Returns 1 when the server has not answered within 30 s.
start_xvfb() {
  local fifo="$1/displayfd" n=""
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${SCREEN_W:-1920}x${SCREEN_H:-1440}x24" -dpi 96 -nolisten tcp -noreset \
    3>"$fifo" >"$2" 2>&1 &
  XVFB_PID=$!
  read -r -t 30 n <"$fifo" && [ -n "$n" ] || return 1
  export DISPLAY=":$n" CORVELIN_WINE_DISPLAY=":$n"
}

# stop_xvfb: ends the server start_xvfb started, if there is one.
stop_xvfb() {
  [ -n "${XVFB_PID:-}" ] || return 0
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=
}
