# Shared part of the end-to-end tests: a virtual X display, a simulated PC, the real
# program, and a person's ways with it: clicks where the buttons are drawn, keys for the
# message boxes, eyes on the screen (screenshots), and a look at the PC afterwards.
#
# A test script sets E2E_NAME, sources this file, calls e2e_begin SCENARIO and then the
# steps; e2e_end closes the window and checks the PowerShell transcripts.
#
# From the build (tests/e2e/CMakeLists.txt): CORVELIN, WINSIM, WM_CLOSE, E2E_OUT.
# Everything a test leaves (screenshots, the sim root, the app's output) is in E2E_OUT.
#
# The Windows program runs the same steps under Wine (tests/win/window_test.sh): it sets
# E2E_LAUNCH (the command that runs a program, there wine-run), E2E_QPA (Qt's platform;
# empty there, so the program picks its own), defines e2e_path (the form of a path the programs are given) and may
# define e2e_laid_out (run once the simulated PC is laid out; it may move E2E_ROOT) and
# e2e_after (run as the test ends, before its display goes). E2E_SERVE=0 leaves out winsim's
# listeners for the network printers (a Windows winsim cannot run here as a server).

set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../shared/xvfb.sh"

# --- palette of the window (deck_ui/palette.h) -------------------------------------------
SCROLL_HANDLE=8e8b84 BG=1a1a20 LOG_BG=111116 CARD=26262e CARD_HI=32323c LINE=3a3a45 GOLD=d4a94a GOLD_HI=e6bb56 GOLD_DIM=8a6f2f
GREEN=5cb85c WARN=e0b070 ERR=e08a7a TEXT_DIM=a2a099 TEXT_FAINT=918e86 TEXT_OFF=6f6c65 ON_GOLD=1a1a20 TEXT=e8e6e0

# A test may set its own screen before sourcing this file.
SCREEN_W=${SCREEN_W:-1920} SCREEN_H=${SCREEN_H:-1440}
APP_TITLE_RE='^霽川-印表機一鍵修復'
LOG_REFUSE_CLOSE='還在處理中，請等它跑完再關。'
LOG_CHECK_START='── 開始檢查 ──'

E2E_SKIP=77
E2E_LAUNCH=${E2E_LAUNCH:-}
E2E_SERVE=${E2E_SERVE:-1}
E2E_QPA=${E2E_QPA-xcb}
declare -F e2e_path >/dev/null || e2e_path() { printf '%s' "$1"; }
_step_no=0
_shot_no=0

say() { printf '[%s %s] %s\n' "$(date +%H:%M:%S)" "$E2E_NAME" "$*"; }

fail() {
  say "FAIL: $*"
  if [ -n "${WIN:-}" ]; then
    local w
    for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
      say "  visible window $w: $(xdotool getwindowname "$w" 2>/dev/null)"
    done
    shot "failure" || true
    say "  last look: bar ${BAR_TOP:-?}-${BAR_BOT:-?}, grid ${GRID_ROWS:-?}, list ${LIST_TOP:-?}-${LIST_BOT:-?}, marks ${MARKS:-?}, selected ${SEL_LINE:-?}"
  fi
  exit 1
}

skip() {
  echo "SKIP: $*"
  exit "$E2E_SKIP"
}

step() {
  _step_no=$((_step_no + 1))
  say "step $_step_no: $*"
}

# --- set-up and tear-down -------------------------------------------------------------

_require_tools() {
  local missing=() t
  for t in Xvfb xdotool xwininfo import convert xclip jq awk; do
    command -v "$t" >/dev/null || missing+=("$t")
  done
  [ ${#missing[@]} -eq 0 ] || skip "missing ${missing[*]} (scripts/deps.sh GUI_TEST_PKGS installs them)"
  [ -x "${CORVELIN:-}" ] || skip "no corvelin program (CORVELIN=${CORVELIN:-})"
  [ -x "${WINSIM:-}" ] || skip "no winsim program (WINSIM=${WINSIM:-})"
  [ -x "${WM_CLOSE:-}" ] || skip "no wm_close helper (WM_CLOSE=${WM_CLOSE:-})"
}

_start_x() {
  start_xvfb "$E2E_TMP" "$E2E_OUT/xvfb.log" || fail "Xvfb did not start within 30 s (see $E2E_OUT/xvfb.log)"
  say "Xvfb on $DISPLAY"
}

_cleanup() {
  local rc=$?
  set +e
  [ -n "${_SENTINEL_PID:-}" ] && kill "$_SENTINEL_PID" 2>/dev/null
  if [ -n "${APP_PID:-}" ] && kill -0 "$APP_PID" 2>/dev/null; then
    kill "$APP_PID" 2>/dev/null
    wait "$APP_PID" 2>/dev/null
  fi
  declare -F e2e_after >/dev/null && e2e_after
  stop_xvfb
  if [ -n "${SERVE_PID:-}" ]; then
    kill "$SERVE_PID" 2>/dev/null
    wait "$SERVE_PID" 2>/dev/null
  fi
  rm -rf "$E2E_TMP"
  [ "$rc" -eq 0 ] && say "passed; screenshots in $E2E_SHOTS"
  [ "$rc" -ne 0 ] && [ "$rc" -ne "$E2E_SKIP" ] && say "failed (exit $rc); screenshots in $E2E_SHOTS"
  exit "$rc"
}

# e2e_begin SCENARIO [nowait]: a fresh simulated PC from SCENARIO (a winsim scenario name
# or file), the program started on it, and its first check finished (unless "nowait").
e2e_begin() {
  local scenario=$1 wait=${2:-}
  _require_tools
  E2E_OUT=${E2E_OUT:?}
  rm -rf "$E2E_OUT"
  mkdir -p "$E2E_OUT"
  E2E_SHOTS="$E2E_OUT/screenshots"
  E2E_ROOT="$E2E_OUT/pc"
  E2E_APPDATA="$E2E_OUT/appdata"
  E2E_TMP=$(mktemp -d)
  mkdir -p "$E2E_SHOTS" "$E2E_APPDATA"
  trap _cleanup EXIT
  _start_x

  $E2E_LAUNCH "$WINSIM" init "$(e2e_path "$E2E_ROOT")" "$scenario" >"$E2E_OUT/winsim-init.txt" ||
    fail "winsim init $scenario failed"
  declare -F e2e_laid_out >/dev/null && e2e_laid_out
  say "simulated PC from $scenario at $E2E_ROOT"
  # The network printers that are on take print jobs, as on the demo PC: without listeners
  # a host that answers ping is a device that takes none, and the check warns about it.
  if [ "$E2E_SERVE" = 1 ]; then
    "$WINSIM" serve "$E2E_ROOT" >"$E2E_OUT/serve.log" 2>&1 &
    SERVE_PID=$!
    local i
    for i in $(seq 50); do
      grep -q 'serve: ready' "$E2E_OUT/serve.log" && break
      kill -0 "$SERVE_PID" 2>/dev/null || break  # ended: its log says why
      sleep 0.2
    done
  fi
  _start_app
  [ "$wait" = nowait ] || wait_checks 1 90
}

_start_app() {
  local args=()
  [ "$(id -u)" -ne 0 ] && args+=(--no-elevate)
  mkdir -p "$E2E_TMP/runtime" && chmod 700 "$E2E_TMP/runtime"
  env -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_FONT_DPI -u SUDO_USER \
    -u QT_QPA_PLATFORM ${E2E_QPA:+QT_QPA_PLATFORM=$E2E_QPA} XDG_RUNTIME_DIR="$E2E_TMP/runtime" \
    SystemRoot="$(e2e_path "$E2E_ROOT")" APPDATA="$(e2e_path "$E2E_APPDATA")" LOGNAME=e2e \
    $E2E_LAUNCH "$CORVELIN" "${args[@]}" >"$E2E_OUT/corvelin.out" 2>"$E2E_OUT/corvelin.err" &
  APP_PID=$!
  WIN=""
  local deadline=$((SECONDS + 60))
  while [ -z "$WIN" ]; do
    kill -0 "$APP_PID" 2>/dev/null || fail "corvelin ended at start-up (see $E2E_OUT/corvelin.err)"
    [ $SECONDS -lt $deadline ] || fail "no main window within 60 s"
    WIN=$(xdotool search --onlyvisible --name "$APP_TITLE_RE" 2>/dev/null | head -1 || true)
    [ -n "$WIN" ] || sleep 0.2
  done
  _geometry
  _initial_zoom
  say "window $WIN at ${WX},${WY} size ${WW}x${WH}, zoom $ZOOM"
}

_geometry() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
}

# The window's own rule: one column 840 x 1040 design pixels where the screen height less
# 120 holds it; else two columns 1300 x 640 (within the screen's width less 40) where they
# fit at a larger zoom, else one column zoomed down (at most to 0.8). Xvfb runs at 96
# pixels per inch, so a design pixel is the zoom.
_initial_zoom() {
  local z two
  read -r z two < <(awk -v w="$SCREEN_W" -v h="$SCREEN_H" '
    function clamp(v) { return v < 0.8 ? 0.8 : (v > 1.6 ? 1.6 : v) }
    BEGIN {
      avail = h - 120; one = 1.0; wide = 1.0
      if (1040 > avail) one = clamp(avail / 1040)
      if (640 > avail) wide = avail / 640
      if (1300 > w - 40 && (w - 40) / 1300 < wide) wide = (w - 40) / 1300
      wide = clamp(wide)
      two = (1040 > avail && wide > one + 0.001)
      printf "%.2f %d\n", (two ? wide : one), two }')
  TWO_COLUMNS=$two
  set_zoom "$z"
}

# e2e_end: close the idle window like a person (its close request), which must end the
# program with exit code 0, then check every PowerShell script the run sent.
e2e_end() {
  step "close the window"
  park_pointer
  "$WM_CLOSE" "$WIN"
  local deadline=$((SECONDS + 30)) rc
  while kill -0 "$APP_PID" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the idle window did not close within 30 s"
    sleep 0.2
  done
  rc=0
  wait "$APP_PID" || rc=$?
  APP_PID=""
  [ "$rc" -eq 0 ] || fail "corvelin ended with exit code $rc"
  ps_syntax_check
}

# The PowerShell grammar check over every script the simulated PC received in this run.
ps_syntax_check() {
  local tool="" cand
  for cand in "${PS_SYNTAX_CHECK:-}" "$E2E_SRC/../../../shared/tools/ps-syntax-check"; do
    [ -n "$cand" ] && [ -x "$cand" ] && { tool=$cand; break; }
  done
  local scripts=("$E2E_ROOT"/winsim/transcript/*)
  [ -e "${scripts[0]}" ] || fail "no transcript: the program sent no PowerShell script"
  if [ -z "$tool" ]; then
    say "ps-syntax-check not found (shared/tools beside the repo): transcripts not checked"
    return 0
  fi
  command -v node >/dev/null || fail "ps-syntax-check needs node (scripts/test installs nodejs npm)"
  step "PowerShell syntax of ${#scripts[@]} transcript scripts"
  # One at a time: a first run installs the checker's npm packages into a shared cache.
  flock "${TMPDIR:-/tmp}/corvelin-ps-syntax-check.lock" "$tool" "${scripts[@]}" >"$E2E_OUT/ps-syntax.txt" 2>&1 ||
    { cat "$E2E_OUT/ps-syntax.txt"; fail "ps-syntax-check found errors"; }
  say "$(tail -1 "$E2E_OUT/ps-syntax.txt")"
}

# --- waiting -------------------------------------------------------------------------

# wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds; fails after SECONDS.
wait_for() {
  local secs=$1 what=$2
  shift 2
  local deadline=$((SECONDS + secs))
  until "$@"; do
    kill -0 "$APP_PID" 2>/dev/null || fail "corvelin ended while waiting for: $what"
    [ $SECONDS -lt $deadline ] || fail "timed out after ${secs} s waiting for: $what"
    sleep 0.3
  done
}

# --- sizes ------------------------------------------------------------------------------

# px N: N design pixels on screen at the current zoom, rounded as the window rounds (to
# nearest, an exact half to the even side, in double precision). The sizes the tests use
# are worked out once per zoom (set_zoom): a loaded machine pays for every process.
declare -A PX
set_zoom() {
  ZOOM=$1
  local n v
  while read -r n v; do PX[$n]=$v; done < <(awk -v z="$ZOOM" 'BEGIN {
    split("1 2 3 4 6 8 9 12 14 18 20 30 36 40 48 60 140 150 200 240 250 312", ns, " ")
    for (i in ns) printf "%d %.0f\n", ns[i], ns[i] * z }')
}
px() {
  if [ -n "${PX[$1]:-}" ]; then echo "${PX[$1]}"; else awk -v n="$1" -v z="$ZOOM" 'BEGIN { printf "%.0f", n * z }'; fi
}

# Where things are, from the window's geometry and its layout rules: margins of 18 design
# pixels left and right and 14 below; bar buttons 140 and 240 wide, 48 high; grid cells
# 250 x 36 with 3 around each; footer buttons 40 x 30 with 2 beside each.
# _cols: the window columns L0..L1 of the checks, the verdict and the main buttons, and
# R0..R1 of the printer list, the repairs and the log: both the content's width in one
# column; in two, the left one 460 wide and the right one 24 further on.
# A zoom at which the two columns would need more than 1140 design pixels of the screen's
# width less 40 gets the one column.
_two_now() { [ "${TWO_COLUMNS:-0}" = 1 ] && [ "$(px 1140)" -le $((SCREEN_W - 40)) ]; }
_cols() {
  L0=$(px 18) R1=$((WW - $(px 18)))
  if _two_now; then
    L1=$((L0 + $(px 460))) R0=$((L0 + $(px 460) + $(px 24)))
  else
    L1=$R1 R0=$L0
  fi
}
x_check_btn() { _cols; echo $((WX + L0 + $(px 140) / 2)); }
x_fix_btn() { _cols; echo $((WX + L1 - $(px 240) / 2)); }
# The grid's three columns share the column's width equally.
x_grid() { _cols; echo $((WX + R0 + (R1 - R0) * (2 * $1 + 1) / 6)); }
_footer_mid() { echo $((WY + WH - $(px 14) - $(px 30) / 2)); }
x_zoom_in() { echo $((WX + WW - $(px 18) - $(px 2) - $(px 40) - $(px 4) - $(px 40) / 2)); }
x_zoom_out() { echo $((WX + WW - $(px 18) - $(px 2) - $(px 40) / 2)); }

# --- eyes: screenshots and pixels --------------------------------------------------------

# shot NAME: the whole screen kept for a person, and the window's part for the checks below.
shot() {
  _shot_no=$((_shot_no + 1))
  local file
  file=$(printf '%s/%02d-%s.png' "$E2E_SHOTS" "$_shot_no" "$1")
  import -window root "$file"
  SHOT_FILE=$file
  convert "$file" -crop "${WW}x${WH}+${WX}+${WY}" +repage -depth 8 "$E2E_TMP/win.ppm"
  _analyse
}

# _look: the window's part of the screen for the checks, not kept.
_look() { import -window root -crop "${WW}x${WH}+${WX}+${WY}" -depth 8 "$E2E_TMP/win.ppm"; }

# The analysis reads a few pixel columns and two narrow strips of the window screenshot in
# one pass (a loaded machine pays for every process) and sets:
#   BAR_TOP BAR_BOT   rows of the fill of "一鍵修復" (gold, or the card colour of the other
#                     buttons), in the column just inside its left end, where the gap right
#                     of 開始檢查 shows the background (the verdict card and the list do not).
#                     Hover shades count too.
#   FIX_LOOK          gold: 一鍵修復 has its gold "go" look; plain: the card look it has when
#                     disabled or when the last check left nothing for it to repair
#   CHECK_ON          1 while 開始檢查 is enabled (its label gold, not the disabled grey):
#                     the window is idle; 0 while it works
#   GRID_ROWS         "top bottom" of the card fill of each repair-grid row: the lowest
#                     runs of button height in the column just inside the first grid column
#   LIST_TOP LIST_BOT rows inside the printer list's border (LINE, GOLD while it has the
#                     keyboard focus), the longest such run down the left margin column
#   RULE_Y            the "檢查結果" section's rule: the first LINE pixel down its right end
#   CARD_TOP CARD_BOT the verdict card: the first tall CARD run below the rule
#   MARKS             the check rows' marks, top to bottom, by the colour of the symbols
#                     in the rows' first column: ok, warn, fail, skip or wait
#   SEL_LINE          the printer-list line drawn with the selection colour, or "none"
#   LOG_TOP LOG_BOT   the log: the longest run of its own dark background down the margin
# All rows are window coordinates.
_analyse() {
  local h=$WH xb xg xl xr xc xo xm mw xs sw xgap xlab lw
  _cols
  xb=$((L1 - $(px 240) + $(px 14)))
  xg=$((R0 + $(px 3) + $(px 14)))
  xl=$R0
  xr=$((L1 - 3))
  xc=$((L0 + 2))
  xo=$((R0 + 2))
  xm=$L0 mw=$(px 18)
  xs=$((R0 + 2)) sw=$(px 30)
  xgap=$((L0 + $(px 140) + 1))
  xlab=$((L0 + $(px 55))) lw=$(px 30)
  BAR_TOP="" BAR_BOT="" FIX_LOOK="" CHECK_ON="" GRID_ROWS="" LIST_TOP="" LIST_BOT="" RULE_Y="" CARD_TOP="" CARD_BOT=""
  MARKS="" SEL_LINE="" LOG_TOP="" LOG_BOT="" LIST_LINE_H=""
  eval "$(convert "$E2E_TMP/win.ppm" \
    \( -clone 0 -crop "1x$h+$xb+0" +repage \) \( -clone 0 -crop "1x$h+$xg+0" +repage \) \
    \( -clone 0 -crop "1x$h+$xl+0" +repage \) \( -clone 0 -crop "1x$h+$xr+0" +repage \) \
    \( -clone 0 -crop "1x$h+$xc+0" +repage \) \( -clone 0 -crop "1x$h+$xo+0" +repage \) \
    \( -clone 0 -crop "${mw}x$h+$xm+0" +repage \) \
    \( -clone 0 -crop "${sw}x$h+$xs+0" +repage \) \( -clone 0 -crop "1x$h+$xgap+0" +repage \) \
    \( -clone 0 -crop "${lw}x$h+$xlab+0" +repage \) -delete 0 +append -depth 8 rgb:- |
    od -An -v -tu1 -w3 |
    awk -v W=$((7 + mw + sw + lw)) -v MW="$mw" -v SW="$sw" -v H="$h" -v bar_h="$(px 48)" -v btn_h="$(px 36)" \
      -v list_min="$(px 40)" \
      -v pal="$GOLD $CARD $LINE $GREEN $WARN $ERR $TEXT_FAINT $TEXT_DIM $GOLD_DIM $GOLD_HI $CARD_HI $LOG_BG" '
      function hexv(s) { return index("0123456789abcdef", substr(s, 1, 1)) * 16 + index("0123456789abcdef", substr(s, 2, 1)) - 17 }
      function near(k, tol) { return (R - cr[k] <= tol && cr[k] - R <= tol && G - cg[k] <= tol && cg[k] - G <= tol && B - cb[k] <= tol && cb[k] - B <= tol) }
      BEGIN {
        n = split(pal, cs, " ")
        for (k = 1; k <= n; k++) { cr[k] = hexv(substr(cs[k], 1, 2)); cg[k] = hexv(substr(cs[k], 3, 2)); cb[k] = hexv(substr(cs[k], 5, 2)) }
        # palette indexes
        gold = 1; card = 2; line = 3; dim_gold = 9; gold_hi = 10; card_hi = 11; log_bg = 12
        split("ok warn fail skip wait", kind, " ")
      }
      {
        i = NR - 1; x = i % W; y = int(i / W); R = $1; G = $2; B = $3
        if (x == 0) { gf[y] = near(gold, 8) || near(gold_hi, 8); m[0, y] = gf[y] || near(card, 3) || near(card_hi, 3) }
        else if (x == 1) m[1, y] = near(card, 3) || near(card_hi, 3)
        else if (x == 2) m[2, y] = near(line, 6) || near(gold, 6)
        else if (x == 3) m[3, y] = near(line, 0)
        else if (x == 4) m[4, y] = near(card, 0)
        else if (x == 5) m[5, y] = near(log_bg, 0)
        else if (x < 6 + MW) { for (k = 4; k <= 8; k++) if (near(k, 6)) { mark[y, k - 3]++; any[y] = 1 } }
        else if (x < 6 + MW + SW) { if (near(dim_gold, 2)) sel[y]++ }
        else if (x == 6 + MW + SW) gap[y] = near(card, 3) || near(card_hi, 3)
        else if (near(gold, 8)) lab[y]++
      }
      # runs(c): "top bottom" of each run of matches in column c, into run_t/run_b, count nr
      function runs(c,  yy, s) {
        nr = 0; s = -1
        for (yy = 0; yy <= H; yy++) {
          if (yy < H && m[c, yy]) { if (s < 0) s = yy }
          else if (s >= 0) { nr++; run_t[nr] = s; run_b[nr] = yy - 1; s = -1 }
        }
      }
      END {
        runs(0)
        for (r = 1; r <= nr; r++) { l = run_b[r] - run_t[r] + 1
          if (l < bar_h - 8 || l > bar_h) continue
          nb = 0; gr = 0; on = 0
          for (yy = run_t[r]; yy <= run_b[r]; yy++) { nb += gap[yy]; gr += gf[yy] }
          if (2 * nb >= l) continue
          # The label of 開始檢查 between the rows of its focus ring.
          for (yy = run_t[r] + 8; yy <= run_b[r] - 8; yy++) on += lab[yy]
          printf "BAR_TOP=%d BAR_BOT=%d FIX_LOOK=%s CHECK_ON=%d\n", run_t[r], run_b[r], (2 * gr > l ? "gold" : "plain"), (on >= 4)
          break
        }
        runs(1); g = ""
        for (r = 1; r <= nr; r++) { l = run_b[r] - run_t[r] + 1
          if (l >= btn_h - 8 && l <= btn_h) { gt[++ng] = run_t[r]; gb[ng] = run_b[r] } }
        for (r = (ng > 3 ? ng - 2 : 1); r <= ng; r++) g = g (g == "" ? "" : " ") gt[r] " " gb[r]
        printf "GRID_ROWS=\"%s\"\n", g
        runs(2); best = 0
        for (r = 1; r <= nr; r++) if (run_b[r] - run_t[r] > best) { best = run_b[r] - run_t[r]; lt = run_t[r]; lb = run_b[r] }
        if (best > list_min) {
          top = lt + 1; bot = lb - 1; bl = "none"; bt = -1
          # The selected line: the first band of rows with the selection colour (its fill
          # shows at least left of the text); its height is the height of a line (less the
          # outline of the current line).
          for (yy = top; yy <= bot; yy++) {
            full = (yy in sel) && sel[yy] >= 2
            if (full && bt < 0) bt = yy
            if (!full && bt >= 0) break
          }
          if (bt >= 0) { lh = yy - bt; bl = int((bt - top) / lh) }
          else lh = 0
          printf "LIST_TOP=%d LIST_BOT=%d LIST_LINE_H=%d\n", top, bot, lh
          printf "SEL_LINE=%s\n", bl
        }
        runs(5); best = 0
        for (r = 1; r <= nr; r++) if (run_b[r] - run_t[r] > best) { best = run_b[r] - run_t[r]; printf "LOG_TOP=%d LOG_BOT=%d\n", run_t[r], run_b[r] }
        runs(3); if (nr < 1) exit
        rule = run_t[1]; printf "RULE_Y=%d\n", rule
        runs(4)
        for (r = 1; r <= nr; r++) if (run_t[r] > rule && run_b[r] - run_t[r] > 20) { ct = run_t[r]; printf "CARD_TOP=%d CARD_BOT=%d\n", ct, run_b[r]; break }
        if (!ct) exit
        # The marks: bands of rows that hold mark pixels, each one symbol; its kind by majority.
        band = 0; inb = 0; out = ""
        for (yy = rule + 1; yy < ct; yy++) {
          if (!(yy in any)) { inb = 0; continue }
          if (!inb) { band++; inb = 1 }
          for (k = 1; k <= 5; k++) cnt[band, k] += mark[yy, k]
        }
        for (b = 1; b <= band; b++) { best = 1
          for (k = 2; k <= 5; k++) if (cnt[b, k] > cnt[b, best]) best = k
          out = out (b > 1 ? " " : "") kind[best] }
        printf "MARKS=\"%s\"\n", out
      }')"
}

# look: a fresh screenshot of the window, analysed.
look() {
  _look
  _analyse
}

# Idle: no dialog is up and 開始檢查 is enabled (every button but A- and A+ is disabled
# while the window works).
_idle_now() {
  [ -z "$(dialogs)" ] || return 1
  look
  [ -n "$BAR_TOP" ] && [ "$CHECK_ON" = 1 ]
}

wait_idle() { wait_for "${1:-60}" "the window to be idle (開始檢查 enabled)" _idle_now; }

# busy_now: 開始檢查 is disabled, or the main buttons are out of view.
busy_now() {
  look
  [ -z "$BAR_TOP" ] || [ "$CHECK_ON" = 0 ]
}

# locate: the bar, the grid and the list on a fresh screenshot of the idle window; sets
# GRID_Y[0..2], the screen rows of the middles of the grid's three rows.
locate() {
  look
  [ -n "$BAR_TOP" ] || fail "cannot find the 一鍵修復 button"
  [ -n "$LIST_TOP" ] || fail "cannot find the printer list"
  local r=($GRID_ROWS)
  [ ${#r[@]} -eq 6 ] || fail "cannot find the three rows of the repair grid (runs: $GRID_ROWS)"
  GRID_Y=($((WY + (r[0] + r[1]) / 2)) $((WY + (r[2] + r[3]) / 2)) $((WY + (r[4] + r[5]) / 2)))
  # Rows of buttons are px(36) + 2 * px(3) apart.
  local pitch=$((GRID_Y[1] - GRID_Y[0])) want=$(($(px 36) + $(px 6)))
  [ $((pitch - want)) -le 2 ] && [ $((want - pitch)) -le 2 ] && [ $((GRID_Y[2] - GRID_Y[1])) -eq "$pitch" ] ||
    fail "the repair grid's rows are not $want pixels apart: ${GRID_Y[*]}"
}

# expect_marks PATTERN: the eight rows' marks of the last look, space-separated, match the
# extended regex.
expect_marks() {
  [ "$(wc -w <<<"$MARKS")" -eq 8 ] || fail "expected eight check rows, saw marks: '$MARKS'"
  [[ $MARKS =~ ^$1$ ]] || fail "row marks are '$MARKS', expected '$1'"
  say "row marks: $MARKS"
}

# count_colours X Y W H "COLOURS" TOL: for each colour, how many pixels of that part of the
# last window screenshot have it (within TOL per channel), space-separated.
count_colours() {
  convert "$E2E_TMP/win.ppm" -crop "${3}x${4}+${1}+${2}" +repage -depth 8 rgb:- |
    od -An -v -tu1 -w3 |
    awk -v pal="$5" -v tol="$6" '
      function hexv(s) { return index("0123456789abcdef", substr(s, 1, 1)) * 16 + index("0123456789abcdef", substr(s, 2, 1)) - 17 }
      BEGIN { n = split(pal, cs, " ")
        for (k = 1; k <= n; k++) { cr[k] = hexv(substr(cs[k], 1, 2)); cg[k] = hexv(substr(cs[k], 3, 2)); cb[k] = hexv(substr(cs[k], 5, 2)) } }
      { for (k = 1; k <= n; k++)
          if ($1 - cr[k] <= tol && cr[k] - $1 <= tol && $2 - cg[k] <= tol && cg[k] - $2 <= tol && $3 - cb[k] <= tol && cb[k] - $3 <= tol) c[k]++ }
      END { for (k = 1; k <= n; k++) printf "%d%s", c[k], (k < n ? " " : "\n") }'
}

# verdict_colour: ERR, WARN or GOLD, whichever the verdict card's text shows most (last look).
verdict_colour() {
  [ -n "$CARD_TOP" ] || fail "cannot find the verdict card"
  local e w g
  _cols
  read -r e w g < <(count_colours "$L0" "$CARD_TOP" $((L1 - L0)) $((CARD_BOT - CARD_TOP + 1)) \
    "$ERR $WARN $GOLD" 4)
  if [ "$e" -gt "$w" ] && [ "$e" -gt "$g" ]; then echo ERR
  elif [ "$w" -gt "$g" ]; then echo WARN
  else echo GOLD; fi
}

# fix_btn_size: "WIDTH HEIGHT" of the "一鍵修復" button's fill on the last look.
fix_btn_size() {
  [ -n "$BAR_TOP" ] || fail "cannot find the 一鍵修復 button"
  local y=$(((BAR_TOP + BAR_BOT) / 2)) w x0 edge=$GOLD edge2=$GOLD_HI
  _cols
  # From its first to its last gold pixel across the bar's middle row, from just left of
  # where it starts (the label between is dark on gold; 開始檢查's gold label is further
  # left). In its plain look: from its first to its last pixel off the background (the
  # soft edges of its outline).
  [ "$FIX_LOOK" = gold ] || { edge=$BG edge2=$BG; }
  x0=$((L1 - $(px 240) - $(px 12)))
  w=$(convert "$E2E_TMP/win.ppm" -crop "$((L1 - x0 + 2))x1+$x0+$y" +repage -depth 8 rgb:- |
    od -An -v -tu1 -w3 |
    awk -v r="$((16#${edge:0:2}))" -v g="$((16#${edge:2:2}))" -v b="$((16#${edge:4:2}))" \
      -v r2="$((16#${edge2:0:2}))" -v g2="$((16#${edge2:2:2}))" -v b2="$((16#${edge2:4:2}))" -v off="$([ "$FIX_LOOK" = gold ] || echo 1)" '
      function d(a, c) { return a > c ? a - c : c - a }
      function at(r, g, b) { return d($1, r) <= 8 && d($2, g) <= 8 && d($3, b) <= 8 }
      (off ? !at(r, g, b) : at(r, g, b) || at(r2, g2, b2)) { if (!first) first = NR; last = NR }
      END { print (first ? last - first + 1 : 0) }')
  echo "$w $((BAR_BOT - BAR_TOP + 1))"
}

# log_colours: how many log pixels (last look) have the colours GOLD (commands), GREEN, WARN,
# ERR and TEXT_FAINT: after a rebuild every earlier line is drawn faint.
log_colours() {
  [ -n "$LOG_TOP" ] || fail "cannot find the log"
  _cols
  count_colours "$R0" "$LOG_TOP" $((R1 - R0 - $(px 12))) $((LOG_BOT - LOG_TOP + 1)) \
    "$GOLD $GREEN $WARN $ERR $TEXT_FAINT" 3
}

# --- hands: pointer and keyboard ---------------------------------------------------------

# The pointer rests off the window after each action, so no button shows its hover colour.
# (No --sync on moves: this xdotool waits out a long time-out for a move to where the
# pointer already is. The server applies the moves, clicks and keys in order anyway.)
park_pointer() { xdotool mousemove 5 5; }

# click_at X Y WHAT: a left click at a screen point.
click_at() {
  say "click $3 at $1,$2"
  xdotool mousemove "$1" "$2" click 1 mousemove 5 5
}

_bar_mid() { echo $((WY + (BAR_TOP + BAR_BOT) / 2)); }
click_check() { locate; click_at "$(x_check_btn)" "$(_bar_mid)" "開始檢查"; }
click_fix() { locate; click_at "$(x_fix_btn)" "$(_bar_mid)" "一鍵修復"; }
# click_grid ROW COL WHAT: a button of the repair grid (rows and columns from 0).
click_grid() { locate; click_at "$(x_grid "$2")" "${GRID_Y[$1]}" "$3"; }
# click_list_line N: the N-th visible line of the printer list (0 = first).
click_list_line() {
  locate
  [ "$1" = 0 ] || [ "$LIST_LINE_H" -gt 0 ] || fail "the printer list's line height is not known yet"
  click_at $((WX + R0 + $(px 150))) $((WY + LIST_TOP + $1 * LIST_LINE_H + $(px 8))) "printer line $1"
}
click_zoom_in() { click_at "$(x_zoom_in)" "$(_footer_mid)" "A+"; }

# fix_ring: the colour of the focus ring on 一鍵修復 in its current look (last look).
fix_ring() { if [ "$FIX_LOOK" = gold ]; then echo "$ON_GOLD"; else echo "$GOLD"; fi; }

# --- zoom ----------------------------------------------------------------------------------

# The button's fill spans its width less the antialiased outline, and its height
# less that and the rows the outline shares with the corners.
_fix_btn_at_zoom() {
  _geometry
  look
  [ -n "$BAR_TOP" ] || return 1
  local w h
  read -r w h < <(fix_btn_size)
  [ $((w - $(px 240))) -le 1 ] && [ $(($(px 240) - w)) -le 3 ] && [ "$h" -le "$(px 48)" ] && [ "$h" -ge $(($(px 48) - 8)) ]
}

# zoom_label COL: "on", "off" or "none": how the label of A+ (0) or A- (1) is drawn.
zoom_label() {
  local x=$(($([ "$1" = 0 ] && x_zoom_in || x_zoom_out) - WX - $(px 12))) y=$(($(_footer_mid) - WY - $(px 9)))
  local gold off
  read -r gold off < <(count_colours "$x" "$y" "$(px 24)" "$(px 18)" "$GOLD $TEXT_OFF" 8)
  if [ "$gold" -gt 4 ]; then echo on; elif [ "$off" -gt 4 ]; then echo off; else echo none; fi
}

# all_buttons_shown: on a fresh look the window lies on the screen, and shows 一鍵修復, the
# list, the three rows of the repair grid and both zoom buttons.
all_buttons_shown() {
  _geometry
  [ "$WX" -ge 0 ] && [ "$WY" -ge 0 ] && [ $((WX + WW)) -le "$SCREEN_W" ] && [ $((WY + WH)) -le "$SCREEN_H" ] ||
    fail "the window ${WW}x${WH} at $WX,$WY sticks out of the ${SCREEN_W}x${SCREEN_H} screen"
  locate
  [ "$(zoom_label 0)" != none ] || fail "A+ is not on screen at zoom $ZOOM"
  [ "$(zoom_label 1)" != none ] || fail "A- is not on screen at zoom $ZOOM"
}

# zoom_to_top: A+ until it is disabled at the top zoom, every button on screen each time.
zoom_to_top() {
  local w0=$WW h0=$WH
  while :; do
    all_buttons_shown
    [ "$(zoom_label 0)" = off ] && break
    awk -v z="$ZOOM" 'BEGIN { exit !(z < 1.6) }' || fail "A+ is still enabled at zoom $ZOOM"
    click_zoom_in
    set_zoom "$(awk -v z="$ZOOM" 'BEGIN { printf "%.2f", z + 0.1 }')"
    wait_for 20 "一鍵修復 at $(px 240) pixels wide (zoom $ZOOM)" _fix_btn_at_zoom
    say "zoom $ZOOM: window ${WW}x${WH} at $WX,$WY"
  done
  [ "$ZOOM" = 1.60 ] || fail "A+ was disabled at zoom $ZOOM, not at the top zoom 1.6"
  [ "$WW" -gt "$w0" ] && [ "$WH" -ge "$h0" ] || fail "the window did not grow with the zoom: ${w0}x${h0} -> ${WW}x${WH}"
  say "A+ is disabled at the top zoom; every button on screen"
}

# --- keyboard ------------------------------------------------------------------------------

# keys KEY...: key presses to the main window, as typed (no pointer involved).
keys() {
  say "keys: $*"
  timeout 5 xdotool windowfocus --sync "$WIN" 2>/dev/null || true
  xdotool key --clearmodifiers --delay 120 "$@"
}

# pixel X Y: the colour (rrggbb) of a window pixel on the last look.
pixel() {
  convert "$E2E_TMP/win.ppm" -crop "1x1+$1+$2" +repage -depth 8 rgb:- | od -An -v -tx1 | tr -d ' \n'
}

# focus_ring_at X Y [COLOUR]: the button whose left edge is at window column X (Y its
# middle) shows the keyboard focus ring: 2 pixels, 3 inside its edge, gold on the dark
# buttons (COLOUR defaults to GOLD), dark (ON_GOLD) on the gold one.
focus_ring_at() {
  look
  [ "$(pixel $(($1 + 4)) "$2")" = "${3:-$GOLD}" ]
}
# tab_to WHAT XL Y [COLOUR]: Tab until the focus ring is on the button at window column XL.
tab_to() {
  local n
  for n in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do
    focus_ring_at "$2" "$3" "${4:-}" && { say "the focus ring is on $1"; return 0; }
    keys Tab
    sleep 0.3
  done
  fail "Tab never reached $1"
}

# Left edges (window columns) of the buttons the keyboard tests visit.
xl_check_btn() { _cols; echo "$L0"; }
xl_fix_btn() { _cols; echo $((L1 - $(px 240))); }
# The grid's columns share its width: a margin of 3 and gaps of 6 design pixels.
xl_grid() {
  _cols
  local bw=$(((R1 - R0 - 2 * $(px 3) - 2 * $(px 6)) / 3))
  echo $((R0 + $(px 3) + $1 * (bw + $(px 6))))
}

# Left edges and middles (window coordinates) of the zoom buttons.
xl_zoom_in() { echo $(($(x_zoom_in) - WX - $(px 40) / 2)); }
xl_zoom_out() { echo $(($(x_zoom_out) - WX - $(px 40) / 2)); }
yl_footer() { echo $(($(_footer_mid) - WY)); }

# The top of the footer (window row): the content above it is what scrolls.
_footer_top() { echo $((WH - $(px 14) - $(px 30) - $(px 8))); }

# list_current_first: on a fresh look, the printer list has the keyboard focus (its gold
# border) and its first line is drawn as the current one (a gold outline along its top).
list_current_first() {
  look
  [ -n "$LIST_TOP" ] || return 1
  _cols
  [ "$(pixel "$R0" $(((LIST_TOP + LIST_BOT) / 2)))" = "$GOLD" ] || return 1
  local w=$(px 200) gold
  read -r gold < <(count_colours $((R0 + $(px 40))) "$LIST_TOP" "$w" 2 "$GOLD" 8)
  [ "$gold" -ge $((w * 8 / 10)) ]
}

# log_at_end: on a fresh look, the whole log is above the footer and its own scroll
# handle (if it has one) rests at the bottom of its track: the newest line is in view.
log_at_end() {
  look
  [ -n "$LOG_TOP" ] || return 1
  [ "$LOG_BOT" -lt "$(_footer_top)" ] || return 1
  _cols
  local last
  last=$(convert "$E2E_TMP/win.ppm" -crop "1x$((LOG_BOT - LOG_TOP + 1))+$((R1 - $(px 6)))+$LOG_TOP" +repage \
    -depth 8 rgb:- | od -An -v -tu1 -w3 |
    awk -v r="$((16#${SCROLL_HANDLE:0:2}))" -v g="$((16#${SCROLL_HANDLE:2:2}))" -v b="$((16#${SCROLL_HANDLE:4:2}))" '
      function d(a, c) { return a > c ? a - c : c - a }
      d($1, r) <= 8 && d($2, g) <= 8 && d($3, b) <= 8 { last = NR }
      END { print (last ? last - 1 : -1) }')
  [ "$last" -lt 0 ] || [ "$last" -ge $((LOG_BOT - LOG_TOP - 2)) ]
}

# outer_handle_rows: how many rows of the window's own scroll handle show down its right edge.
outer_handle_rows() {
  look
  read -r n < <(count_colours $((WW - $(px 6))) 0 1 "$(_footer_top)" "$SCROLL_HANDLE" 8)
  echo "$n"
}

# everything_in_view: on a fresh look, without scrolling: the eight check rows, the verdict,
# both main buttons, the printer list, the three rows of the repair grid and the whole log.
everything_in_view() {
  look
  expect_marks "[a-z]+( [a-z]+){7}"
  [ -n "$CARD_TOP" ] || fail "the verdict card is not in view"
  locate
  _cols
  local fill
  read -r fill < <(count_colours $((L0 + $(px 10))) "$BAR_TOP" 1 $((BAR_BOT - BAR_TOP + 1)) "$CARD" 2)
  [ "$fill" -ge $((BAR_BOT - BAR_TOP - 8)) ] || fail "開始檢查 is not in view beside 一鍵修復 (card rows: $fill)"
  [ -n "$LOG_TOP" ] && [ "$LOG_BOT" -lt "$(_footer_top)" ] || fail "the log is not wholly in view (${LOG_TOP:-?}-${LOG_BOT:-?})"
  [ "$(outer_handle_rows)" -eq 0 ] || fail "the window scrolls at its starting zoom"
  say "in view without scrolling: 8 rows, the verdict, both main buttons, the list, the grid and the log"
}

# --- the log's newest line -------------------------------------------------------------------

# log_last_colour: the colour of the lowest text in the log's visible part (last look):
# GREEN, WARN, ERR, GOLD, FAINT or TEXT, whichever most of that line's pixels have.
log_last_colour() {
  [ -n "$LOG_TOP" ] || fail "cannot find the log"
  _cols
  local x=$((R0 + $(px 10))) w=$((R1 - R0 - $(px 12) - 2 * $(px 10))) h=$((LOG_BOT - LOG_TOP + 1))
  convert "$E2E_TMP/win.ppm" -crop "${w}x${h}+${x}+${LOG_TOP}" +repage -depth 8 rgb:- |
    od -An -v -tu1 -w3 |
    awk -v W="$w" -v H="$h" -v pal="$GREEN $WARN $ERR $GOLD $TEXT_FAINT $TEXT $LOG_BG" '
      function hexv(s) { return index("0123456789abcdef", substr(s, 1, 1)) * 16 + index("0123456789abcdef", substr(s, 2, 1)) - 17 }
      BEGIN { n = split(pal, cs, " "); split("GREEN WARN ERR GOLD FAINT TEXT", nm, " ")
        for (k = 1; k <= n; k++) { cr[k] = hexv(substr(cs[k], 1, 2)); cg[k] = hexv(substr(cs[k], 3, 2)); cb[k] = hexv(substr(cs[k], 5, 2)) } }
      { i = NR - 1; y = int(i / W)
        if ($1 == cr[n] && $2 == cg[n] && $3 == cb[n]) next
        for (k = 1; k < n; k++)
          if ($1 - cr[k] <= 3 && cr[k] - $1 <= 3 && $2 - cg[k] <= 3 && cg[k] - $2 <= 3 && $3 - cb[k] <= 3 && cb[k] - $3 <= 3) { c[y, k]++; any[y] = 1 } }
      END {
        # The lowest band of rows with text pixels: the last line on view.
        for (y = H - 1; y >= 0 && !(y in any); y--);
        if (y < 0) { print "NONE"; exit }
        for (; y >= 0 && (y in any); y--) for (k = 1; k < n; k++) t[k] += c[y, k]
        best = 1; for (k = 2; k < n; k++) if (t[k] > t[best]) best = k
        print nm[best] }'
}

# expect_newest_line COLOUR...: the log shows its newest line, which has one of the colours.
expect_newest_line() {
  look
  local got
  got=$(log_last_colour)
  [[ " $* " == *" $got "* ]] || fail "the log's lowest visible line is $got, not the newest line ($*)"
  say "the log's newest line is in view ($got)"
}

# --- pop-ups: tooltips and menus ------------------------------------------------------------

# popup_window: a visible window of the program that the window manager does not manage
# (override-redirect: a tooltip or a menu; the message boxes are managed); sets POPUP and
# its place on the screen PX0 PY0 PW PH.
popup_window() {
  local w info
  for w in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
    [ "$w" != "$WIN" ] || continue
    info=$(xwininfo -id "$w" 2>/dev/null) || continue
    grep -q 'Override Redirect State: yes' <<<"$info" || continue
    POPUP=$w
    PX0=$(awk '/Absolute upper-left X:/ { print $NF }' <<<"$info")
    PY0=$(awk '/Absolute upper-left Y:/ { print $NF }' <<<"$info")
    PW=$(awk '/^ *Width:/ { print $NF }' <<<"$info")
    PH=$(awk '/^ *Height:/ { print $NF }' <<<"$info")
    [ "$PW" -gt 4 ] && [ "$PH" -gt 4 ] && return 0
  done
  return 1
}

# popup_in_palette WHAT BACKGROUND: on the last shot (the whole screen), the pop-up is
# drawn in the window's palette: at least 60 % of its pixels are BACKGROUND and some are
# the palette's TEXT (its words); the platform's light tooltip or menu has neither.
popup_in_palette() {
  local bg text area=$((PW * PH))
  read -r bg text < <(convert "$SHOT_FILE" -crop "${PW}x${PH}+${PX0}+${PY0}" +repage -depth 8 rgb:- |
    od -An -v -tu1 -w3 |
    awk -v pal="$2 $TEXT" '
      function hexv(s) { return index("0123456789abcdef", substr(s, 1, 1)) * 16 + index("0123456789abcdef", substr(s, 2, 1)) - 17 }
      BEGIN { n = split(pal, cs, " ")
        for (k = 1; k <= n; k++) { cr[k] = hexv(substr(cs[k], 1, 2)); cg[k] = hexv(substr(cs[k], 3, 2)); cb[k] = hexv(substr(cs[k], 5, 2)) } }
      { for (k = 1; k <= n; k++)
          if ($1 - cr[k] <= 2 && cr[k] - $1 <= 2 && $2 - cg[k] <= 2 && cg[k] - $2 <= 2 && $3 - cb[k] <= 2 && cb[k] - $3 <= 2) c[k]++ }
      END { printf "%d %d\n", c[1], c[2] }')
  say "$1: ${PW}x${PH} at $PX0,$PY0, $bg of $area pixels #$2, $text #$TEXT"
  [ $((bg * 10)) -ge $((area * 6)) ] || fail "$1 is not drawn on the palette's #$2 ($bg of $area pixels)"
  [ "$text" -gt 0 ] || fail "$1 has no text in the palette's #$TEXT"
}

# close_request: what a click on the title bar's close button makes the window manager send.
close_request() {
  say "close request to the main window"
  "$WM_CLOSE" "$WIN" || fail "could not send the close request"
}

# --- dialogs ------------------------------------------------------------------------------

# dialogs: the visible top-level windows other than the main one (the message boxes).
dialogs() { xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$WIN" || true; }

_dialog_named() {
  local w
  for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    [ "$w" != "$WIN" ] && [ "$w" != "${2:-}" ] && { DIALOG=$w; return 0; }
  done
  return 1
}

# wait_dialog TITLE [SECONDS] [NOT_ID]: waits for a message box titled TITLE (other than the
# window NOT_ID), keeps a screenshot of it and sets DIALOG.
wait_dialog() {
  wait_for "${2:-60}" "a dialog titled $1" _dialog_named "$1" "${3:-}"
  sleep 0.3 # its first paint, for the screenshot
  shot "dialog-$1"
  say "dialog \"$1\" is up ($DIALOG)"
}

_gone() { ! xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$1"; }

# answer KEYS: keys to the message box that is up (Return = its default button, y = Yes,
# n = No, Escape), then waits for it to close.
answer() {
  say "answer the dialog with: $*"
  timeout 5 xdotool windowfocus --sync "$DIALOG" 2>/dev/null || true
  xdotool key --clearmodifiers "$@"
  wait_for 20 "the dialog $DIALOG to close" _gone "$DIALOG"
}

# --- reading the log --------------------------------------------------------------------

# log_text: the whole log, as a person copies it: a click in the log, Ctrl+A, Ctrl+C.
# A marker put on the clipboard first tells a fresh copy from an old one. Returns 1 while a
# dialog is up (the keys would go to it).
log_text() {
  local marker="e2e-marker-$RANDOM$RANDOM" got tries d
  [ -z "$(dialogs)" ] || return 1
  look
  [ -n "$LOG_TOP" ] || fail "cannot find the log"
  _cols
  local x=$((WX + R0 + $(px 200))) y=$((WY + LOG_BOT - $(px 12)))
  for tries in 1 2 3; do
    [ -n "${_SENTINEL_PID:-}" ] && kill "$_SENTINEL_PID" 2>/dev/null
    printf '%s' "$marker" | xclip -selection clipboard -i -quiet >/dev/null 2>&1 &
    _SENTINEL_PID=$!
    d=$((SECONDS + 10))
    until [ "$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)" = "$marker" ]; do
      [ $SECONDS -lt $d ] || break
      sleep 0.1
    done
    # A second click a little further on clears the selection again, so that the log
    # shows its colours in later screenshots.
    xdotool mousemove "$x" "$y" click 1 key --clearmodifiers ctrl+a ctrl+c \
      mousemove $((x + $(px 60))) "$y" click 1 mousemove 5 5
    d=$((SECONDS + 10))
    while [ $SECONDS -lt $d ]; do
      got=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
      if [ -n "$got" ] && [ "$got" != "$marker" ]; then
        printf '%s\n' "$got"
        return 0
      fi
      sleep 0.2
    done
  done
  fail "could not copy the log text"
}

# log_count FIXED-TEXT: how many log lines contain the text.
log_count() {
  local text
  text=$(log_text) || return 1
  grep -cF -- "$1" <<<"$text" || true
}

_log_has_n() {
  local n
  n=$(log_count "$1") && [ "$n" -ge "$2" ]
}

# wait_log TEXT N [SECONDS]: waits until N log lines contain TEXT.
wait_log() { wait_for "${3:-60}" "$2 log lines with \"$1\"" _log_has_n "$1" "$2"; }

# N checks have started (each logs its opening line as it starts, and the window is busy
# from then on) and the window is idle again: the N-th has ended.
_checks_done() { _log_has_n "$LOG_CHECK_START" "$1" && _idle_now; }

# wait_checks N [SECONDS]: waits until the N-th check since start-up has ended.
wait_checks() { wait_for "${2:-60}" "$1 finished checks" _checks_done "$1"; }

# --- the simulated PC ---------------------------------------------------------------------

machine() { jq -r "$1" "$E2E_ROOT/winsim/machine.json"; }
printer_field() { machine ".printers[] | select(.name == \"$1\") | .$2"; }
E2E_SPOOL=${E2E_SPOOL:-}
spool_jobs() { find "${E2E_SPOOL:-$E2E_ROOT/System32/spool/PRINTERS}" -name '*.SHD' | wc -l; }
history_has() { machine '.history[]' | grep -qF -- "$1"; }
# The backup files (not the quarantines of cleared queues nor the tool's own records).
backups() { ls -1 "$E2E_APPDATA/Corvelin/backups" 2>/dev/null | grep -E '\.(json|restored)$' || true; }
transcript_count() { find "$E2E_ROOT/winsim/transcript" -type f 2>/dev/null | wc -l; }
_transcripts_over() { [ "$(transcript_count)" -gt "$1" ]; }
transcripts_have() { grep -lqF -- "$1" "$E2E_ROOT"/winsim/transcript/* 2>/dev/null; }
