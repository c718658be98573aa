// The self-check's first part: the diagnosis on sample snapshots.
#include "parts.h"

#include "print_core/diagnosis/report.h"
#include "print_core/model/classify.h"

namespace print_core::self_check_parts {

// Scenarios start from the healthy sample snapshot, change what they need and compare check
// states, the plan and fragments of the verdict. `judge` is called inside the lambda given to
// `c.check`, so a rule that throws costs one failed line and the later scenarios still run. Plans
// compared with == must match in content and order: an extra repair fails the scenario just as a
// missing one does.
void _diagnosis_checks(Checker& c, const EvaluateFn& judge) {
    c.check(
        [&judge] {
            // The unchanged sample has to pass, because the other scenarios show something only if
            // their own change causes the finding.
            Evaluation e = judge(sample_facts());
            return all_ok(e.checks) && contains(e.verdict, "都正常") && e.plan.empty();
        },
        "全部正常 → 結論正常、沒有建議步驟、提醒看印表機本身");
    c.check(
        [&judge] {
            // The printer error is set as well, yet the plan must hold the service repair alone:
            // the unreadable list follows from the stopped service and earns no repair of its own.
            Evaluation e = judge(sample_facts([](Facts& f) {
                f.spooler = Spooler{"Stopped", "Disabled"};
                f.printers.clear();
                f.printer_err = "x";
            }));
            return st(e.checks, CheckId::spooler) == CheckState::fail && contains(e.verdict, "停用") &&
                   e.plan == Plan{RepairId::spooler_auto};
        },
        "列印服務被停用 → 建議改回自動");
    c.check(
        [&judge] {
            // The service is stopped as in the previous scenario, but its start type is Automatic,
            // so a restart is enough. The printers row must be skip, not fail: with the service
            // down, an empty list does not show that no printer is installed.
            Evaluation e = judge(sample_facts([](Facts& f) {
                f.spooler = Spooler{"Stopped", "Automatic"};
                f.printers.clear();
            }));
            return st(e.checks, CheckId::spooler) == CheckState::fail && e.plan == Plan{RepairId::restart_spooler} &&
                   st(e.checks, CheckId::printers) == CheckState::skip;
        },
        "列印服務停了 → 建議重新啟動、印表機那幾項不測");
    c.check(
        [&judge] {
            // StopPending must not lead to restart_spooler, the answer for a service that has
            // fully stopped.
            Evaluation e = judge(sample_facts([](Facts& f) { f.spooler = Spooler{"StopPending", "Automatic"}; }));
            return e.plan == Plan{RepairId::clear_queue} && contains(e.verdict, "卡住");
        },
        "列印服務卡在停止中 → 建議清除（會強制重啟）");
    c.check(
        [&judge] {
            // With `spooler` reset there is no service state to judge, so the failed spooler row
            // has to come from the timed-out read itself.
            Evaluation e = judge(sample_facts([](Facts& f) {
                f.read_err = "逾時";
                f.read_fail = ReadFailure::timed_out;  // only a time-out or silence means hung
                f.spooler.reset();
            }));
            return st(e.checks, CheckId::spooler) == CheckState::fail && e.plan == Plan{RepairId::clear_queue};
        },
        "整個讀不到（卡死）→ 建議清除");
    c.check(
        [&judge] {
            // sample_job has the status "Error, Printing" and an age of only 30, so the status
            // makes it stuck, not the waiting time.
            Evaluation e = judge(sample_facts([](Facts& f) {
                f.jobs = {sample_job()};
                f.spool_files = 2;
            }));
            return st(e.checks, CheckId::jobs) == CheckState::fail && contains(detail(e.checks, CheckId::jobs), "報價單") &&
                   e.plan == Plan{RepairId::clear_queue} && contains(e.verdict, "重新按列印");
        },
        "列印工作出錯 → 卡住、建議清除、提醒要重印");
    c.check(
        [&judge] {
            // The empty status takes the error away and leaves the age as the only reason: 900
            // seconds is 15 minutes, past the limit of 5.
            Evaluation e = judge(sample_facts([](Facts& f) {
                f.jobs = {sample_job([](Job& j) {
                    j.status = "";
                    j.age = 900;
                })};
            }));
            return st(e.checks, CheckId::jobs) == CheckState::fail;
        },
        "送出超過 5 分鐘還在佇列 → 算卡住");
    c.check(
        [&judge] {
            // The opposite case: at 10 seconds the job is still young, and the one spool file
            // belongs to it, so neither the jobs row nor the spool row may complain.
            Evaluation e = judge(sample_facts([](Facts& f) {
                f.jobs = {sample_job([](Job& j) {
                    j.status = "Spooling";
                    j.age = 10;
                })};
                f.spool_files = 1;
            }));
            return st(e.checks, CheckId::jobs) == CheckState::ok && st(e.checks, CheckId::spool) == CheckState::ok && e.plan.empty();
        },
        "剛送出的工作 → 正常排隊");
    c.check(
        [&judge] {
            // The sample queue is empty, so no job accounts for these files. 3145728 is 3 x 1024 x
            // 1024, hence "3.0 MB" in the detail.
            Evaluation e = judge(sample_facts([](Facts& f) {
                f.spool_files = 5;
                f.spool_bytes = 3145728;
            }));
            return st(e.checks, CheckId::spool) == CheckState::warn && e.plan == Plan{RepairId::clear_queue} &&
                   contains(detail(e.checks, CheckId::spool), "3.0 MB");
        },
        "佇列空了但資料夾有舊檔 → 建議清除");
    c.check(
        [&judge] {
            // Replacing the list drops the sample's EPSON too. The virtual printer does not count
            // as a printer here, which leaves the status row nothing to judge and makes it skip.
            Evaluation e = judge(sample_facts([](Facts& f) {
                f.printers = {_p("Microsoft Print to PDF", [](Printer& p) {
                    p.port = "PORTPROMPT:";
                    p.driver = "Microsoft Print To PDF";
                    p.default_ = true;
                })};
            }));
            return st(e.checks, CheckId::printers) == CheckState::fail && contains(e.verdict, "原廠網站") &&
                   st(e.checks, CheckId::status) == CheckState::skip;
        },
        "只有 PDF 虛擬印表機 → 請安裝驅動");

    // A single default EPSON with one change, as scenarios 11 to 15 use it.
    auto epson = [](const std::function<void(Printer&)>& change) {
        // Capturing by reference works because sample_facts runs the lambda before it returns.
        // `default_` is set after `change`, so no scenario can lose the default by accident.
        return sample_facts([&](Facts& f) {
            f.printers = {_p("EPSON", [&](Printer& p) {
                change(p);
                p.default_ = true;
            })};
        });
    };
    c.check(
        [&] {
            Evaluation e = judge(epson([](Printer& p) { p.status = "Paused"; }));
            return st(e.checks, CheckId::status) == CheckState::fail && e.plan == Plan{RepairId::resume_printer} &&
                   contains(e.verdict, "暫停");
        },
        "印表機被暫停 → 建議恢復列印");
    c.check(
        [&] {
            // This is the `offline` flag, which can be switched back, so a repair is planned. The
            // status text "Offline" is a separate case further down and must plan none.
            Evaluation e = judge(epson([](Printer& p) { p.offline = true; }));
            return st(e.checks, CheckId::connection) == CheckState::fail && e.plan == Plan{RepairId::resume_printer} &&
                   contains(e.verdict, "離線使用");
        },
        "被設成離線使用 → 建議恢復列印");
    c.check(
        [&] {
            // The empty plan matters as much as the wording: no repair may be offered for a fault
            // that needs hands on the printer.
            Evaluation e = judge(epson([](Printer& p) { p.status = "PaperJam"; }));
            return st(e.checks, CheckId::status) == CheckState::fail && contains(e.verdict, "卡紙") &&
                   contains(e.verdict, "軟體修不了") && e.plan.empty();
        },
        "印表機回報卡紙 → 白話說怎麼拉紙、不亂修");
    c.check(
        [&] {
            // all_ok still holds because a warn row is not a fail row.
            Evaluation e = judge(epson([](Printer& p) { p.status = "TonerLow"; }));
            return st(e.checks, CheckId::status) == CheckState::warn && all_ok(e.checks);
        },
        "碳粉快用完 → 只提醒");
    c.check(
        [&] {
            // Here `offline` stays false and only the reported status says Offline. On the port
            // USB001 that _p fills in, this points at the cable or socket, so the plan stays
            // empty.
            Evaluation e = judge(epson([](Printer& p) { p.status = "Offline"; }));
            return st(e.checks, CheckId::connection) == CheckState::fail && contains(e.verdict, "背面") && e.plan.empty();
        },
        "USB 印表機偵測不到 → 叫你換主機背面的 USB 孔／線");

    auto brother = [](bool reachable) {
        // Three names have to agree: the printer's port equals the name of the sample network
        // port, which supplies the host, and `reach` is keyed by the printer's name, "Brother".
        return sample_facts([&](Facts& f) {
            f.printers = {_p("Brother", [](Printer& p) {
                p.port = "IP_192.168.1.50";
                p.default_ = true;
            })};
            f.ports = {_sample_network_port()};
            f.reach = {
                {"Brother", reachable ? ReachResult{true, ""} : ReachResult{false, "192.168.1.50 沒有回應"}}};
        });
    };
    c.check(
        [&] {
            Evaluation e = judge(brother(false));
            return st(e.checks, CheckId::connection) == CheckState::fail && contains(e.verdict, "網路設定頁");
        },
        "網路印表機連不到 → 說明 IP 可能變了");
    c.check([&] { return st(judge(brother(true)).checks, CheckId::connection) == CheckState::ok; },
            "網路印表機連得到 → 正常");

    auto pdf_default = [] {
        return _p("Microsoft Print to PDF", [](Printer& p) {
            p.port = "PORTPROMPT:";
            p.driver = "Microsoft Print To PDF";
            p.default_ = true;
        });
    };
    c.check(
        [&] {
            // EPSON is the only physical printer, so the choice of a new default is unambiguous.
            // `legacy_default` 0 replaces the sample's 1 and brings in the advice about Windows
            // managing the default.
            Evaluation e = judge(sample_facts([&](Facts& f) {
                f.printers = {_p("EPSON"), pdf_default()};
                f.legacy_default = 0;
            }));
            return st(e.checks, CheckId::default_printer) == CheckState::warn && e.plan == Plan{RepairId::set_default} &&
                   contains(e.verdict, "讓 Windows 管理");
        },
        "預設是 PDF＋Windows 自動管理 → 建議把實體那台設成預設");
    c.check(
        [&] {
            // With EPSON and HP both possible, set_default must stay out of the plan. Only its
            // absence is tested, so other repairs would not fail this scenario.
            Evaluation e = judge(sample_facts([&](Facts& f) {
                f.printers = {_p("EPSON"), _p("HP"), pdf_default()};
            }));
            return !holds(e.plan, RepairId::set_default) && contains(e.verdict, "清單選");
        },
        "好幾台實體印表機 → 不自動選，請使用者選");
    c.check(
        [&judge] {
            Evaluation e = judge(sample_facts([](Facts& f) {
                f.crashes = 3;
                f.crash_last = "2026-11-04 10:00";
            }));
            return st(e.checks, CheckId::stability) == CheckState::warn && all_ok(e.checks) && contains(e.verdict, "驅動程式");
        },
        "列印服務最近當掉 → 提醒驅動程式");
    c.check(
        [&judge] {
            // Both jobs carry the same error status, so a count of 1 shows that the state of each
            // job's printer was considered. The expected order is clearing before resuming, and
            // EPSON being both paused and offline still gives a single resume_printer.
            Evaluation e = judge(sample_facts([](Facts& f) {
                f.printers = {_p("EPSON", [](Printer& p) {
                                  p.status = "Paused";
                                  p.offline = true;
                                  p.default_ = true;
                              }),
                              _p("HP", [](Printer&) {})};
                // The paused printer's job waits for it; the ready one's is stuck.
                f.jobs = {sample_job([](Job& j) { j.printer = "EPSON"; }),
                          sample_job([](Job& j) { j.printer = "HP"; })};
            }));
            return e.plan == Plan{RepairId::clear_queue, RepairId::resume_printer} && contains(e.verdict, "另外") &&
                   contains(detail(e.checks, CheckId::jobs), "1 個卡住");
        },
        "一台卡住＋另一台暫停 → 只清卡住的、再恢復，結論提到第二個問題");
}

}  // namespace print_core::self_check_parts
