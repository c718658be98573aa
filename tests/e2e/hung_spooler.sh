#!/usr/bin/env bash
# A hung spooler whose printer list can't be read: the spooler row fails; "清除卡住的列印工作"
# has to end the spooler by force and start it again, and the next check is fine. While
# that repair runs, a close request is refused with a log line and a box.
E2E_NAME=hung_spooler
E2E_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$E2E_SRC/lib.sh"

e2e_begin hung_spooler

step "the first check: the spooler row fails"
shot "checked"
expect_marks "fail( [a-z]+){7}"
[ "$(verdict_colour)" = ERR ] || fail "the verdict is not drawn in ERR with the spooler failing"

step "清除卡住的列印工作, Enter = Yes"
click_grid 0 0 "清除卡住的列印工作"
wait_dialog 清除卡住的列印工作
answer Return

step "a close request while the repair runs is refused"
# At once: the repair starts as its question closes, and with a spooler that is ended by
# force it may be over in a few seconds, sooner than a look at a loaded machine's screen.
close_request
wait_dialog 請稍等 30
answer Return
wait_log "$LOG_REFUSE_CLOSE" 1 60
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended on a close request while busy"
xdotool search --onlyvisible --name "$APP_TITLE_RE" | grep -qx "$WIN" || fail "the window was closed while busy"
# The 請稍等 box and its log line come only while the repair runs: the close request met it.
shot "close-refused"

step "the spooler is ended by force and started again; the next check is fine"
wait_checks 2 180
shot "repaired"
expect_marks "ok (ok|warn) ok ok ok ok ok ok"
log=$(log_text)
grep -qF '列印服務停不下來，強制結束…' <<<"$log" || fail "the log does not tell of the forced stop"
grep -qF '✔ 列印服務已啟動' <<<"$log" || fail "the log does not tell that the spooler started"
[ "$(grep -cF "$LOG_REFUSE_CLOSE" <<<"$log")" -eq 1 ] || fail "expected one refusal line in the log"
history_has 'taskkill spoolsv.exe' || fail "the spooler was not ended with taskkill"
machine '.history[]' | sed -n '/taskkill spoolsv.exe/,$p' | grep -q 'Start-Service' ||
  fail "the spooler was not started after taskkill"
[ "$(machine .spooler.status)" = Running ] || fail "the spooler is $(machine .spooler.status)"
[ "$(machine .faults.hung)" = "" ] || fail "the spooler still hangs: $(machine .faults.hung)"
[ "$(spool_jobs)" -eq 0 ] || fail "jobs are still queued: $(spool_jobs)"

e2e_end
