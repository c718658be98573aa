#include "self_check.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "print_core/diagnosis/report.h"
#include "print_core/model/classify.h"
#include "print_core/printers/settings.h"
#include "print_core/repair/repairs.h"
#include "print_core/spool/folder.h"
#include "print_core/system/runner.h"
#include "print_core/undo/undo.h"
#include "print_core/util/temp_dir.h"
#include "print_core/util/text.h"

namespace print_core {

namespace fs = std::filesystem;

namespace {

// One result line: two blanks, "✔" or "🚨", a blank, the message.
std::string _result_line(bool passed, const std::string& message) {
    return std::string("  ") + (passed ? "✔" : "🚨") + " " + message;
}

// A sample printer on USB, changed by `changes`.
Printer _p(const std::string& name, const std::function<void(Printer&)>& changes = {}) {
    Printer p;
    p.name = name;
    p.status = "Normal";
    p.port = "USB001";
    p.driver = name;
    p.type = "Local";
    p.default_ = false;
    p.offline = false;
    if (changes) changes(p);
    return p;
}

Port _sample_network_port() { return Port{"IP_192.168.1.50", "192.168.1.50", 9100, "RAW"}; }

using Keys = std::vector<std::string>;
using Plan = std::vector<RepairId>;

// A row by its check: a misspelt check does not compile, where a misspelt key found nothing.
std::optional<CheckState> st(const std::vector<CheckResult>& checks, CheckId id) {
    for (const CheckResult& c : checks)
        if (c.key == check_key(id)) return c.state;
    return std::nullopt;
}

std::string detail(const std::vector<CheckResult>& checks, CheckId id) {
    for (const CheckResult& c : checks)
        if (c.key == check_key(id)) return c.detail;
    return "";
}

bool holds(const Plan& plan, RepairId id) {
    return std::find(plan.begin(), plan.end(), id) != plan.end();
}

// Collects result lines; the overall flag falls at the first failed check and stays down.
class Checker {
public:
    void record(bool passed, const std::string& message) {
        if (!passed) ok = false;
        lines.push_back(_result_line(passed, message));
    }

    // A condition that raises counts as failed; the message then names the error so that
    // a crash in one rule does not hide the checks after it.
    void check(const std::function<bool()>& condition, const std::string& message) {
        try {
            record(condition(), message);
        } catch (...) {
            record(false, message + "（例外：" + error_repr() + "）");
        }
    }

    bool ok = true;
    std::vector<std::string> lines;
};

// Scenarios 1-21: the diagnosis on sample snapshots.
void _diagnosis_checks(Checker& c, const EvaluateFn& judge) {
    c.check(
        [&judge] {
            Evaluation e = judge(sample_facts());
            return all_ok(e.checks) && contains(e.verdict, "都正常") && e.plan.empty();
        },
        "全部正常 → 結論正常、沒有建議步驟、提醒看印表機本身");
    c.check(
        [&judge] {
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
            Evaluation e = judge(sample_facts([](Facts& f) { f.spooler = Spooler{"StopPending", "Automatic"}; }));
            return e.plan == Plan{RepairId::clear_queue} && contains(e.verdict, "卡住");
        },
        "列印服務卡在停止中 → 建議清除（會強制重啟）");
    c.check(
        [&judge] {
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
            Evaluation e = judge(epson([](Printer& p) { p.offline = true; }));
            return st(e.checks, CheckId::connection) == CheckState::fail && e.plan == Plan{RepairId::resume_printer} &&
                   contains(e.verdict, "離線使用");
        },
        "被設成離線使用 → 建議恢復列印");
    c.check(
        [&] {
            Evaluation e = judge(epson([](Printer& p) { p.status = "PaperJam"; }));
            return st(e.checks, CheckId::status) == CheckState::fail && contains(e.verdict, "卡紙") &&
                   contains(e.verdict, "軟體修不了") && e.plan.empty();
        },
        "印表機回報卡紙 → 白話說怎麼拉紙、不亂修");
    c.check(
        [&] {
            Evaluation e = judge(epson([](Printer& p) { p.status = "TonerLow"; }));
            return st(e.checks, CheckId::status) == CheckState::warn && all_ok(e.checks);
        },
        "碳粉快用完 → 只提醒");
    c.check(
        [&] {
            Evaluation e = judge(epson([](Printer& p) { p.status = "Offline"; }));
            return st(e.checks, CheckId::connection) == CheckState::fail && contains(e.verdict, "背面") && e.plan.empty();
        },
        "USB 印表機偵測不到 → 叫你換主機背面的 USB 孔／線");

    auto brother = [](bool reachable) {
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

Printer _printer_on(const std::string& port, const std::string& driver, const std::string& name) {
    Printer p;
    p.port = port;
    p.driver = driver;
    p.name = name;
    return p;
}

// Scenarios 22-31: classification, texts and the catalogue.
void _helper_checks(Checker& c, const EvaluateFn& judge) {
    c.check(
        [] {
            return status_flags("Paused, Offline") == Keys{"Paused", "Offline"} && status_flags("").empty();
        },
        "狀態旗標拆解");
    c.check(
        [] {
            return is_virtual(_printer_on("PORTPROMPT:", "", "x")) &&
                   is_virtual(_printer_on("nul:", "Send to Microsoft OneNote 16 Driver", "OneNote")) &&
                   is_virtual(_printer_on("FOXIT_Evernote:", "", "Print to Evernote")) &&
                   !is_virtual(_printer_on("USB001", "EPSON L4160 Series", "EPSON L4160 Series")) &&
                   !is_virtual(_printer_on("BRWC8940257456A", "Brother HL-L3270CDW series", "Brother"));
        },
        "虛擬印表機判斷（PDF、OneNote、Evernote 是；EPSON、Brother 不是）");
    c.check(
        [] {
            PortMap ports = port_map({Port{"BRW1", "BRW1", 0, ""}, Port{"USB001", "", 0, ""}});
            Printer shared = _printer_on("\\\\PC\\HP", "", "HP");
            shared.type = "Connection";
            return port_kind(_printer_on("USB001", "", "a"), ports) == "usb" &&
                   port_kind(_printer_on("BRW1", "", "b"), ports) == "network" &&
                   port_kind(_printer_on("WSD-1234", "", "c"), ports) == "wsd" &&
                   port_kind(shared, ports) == "shared";
        },
        "連接埠種類：USB／網路／WSD／共用");
    c.check(
        [] {
            return device_name(std::string("Brother HL-L3270CDW series,winspool,Ne02:")) ==
                       "Brother HL-L3270CDW series" &&
                   device_name(std::string("A,B,winspool,Ne00:")) == "A,B";
        },
        "從 Device 值取預設印表機名稱（名稱有逗號也對）");
    c.check([] { return ps_str("O'Neil") == "'O''Neil'"; }, "印表機名稱放進 PowerShell 會跳脫單引號");
    c.check([] { return fmt_bytes(512) == "512 B" && fmt_bytes(2048) == "2.0 KB"; }, "檔案大小文字");
    c.check(
        [] {
            Printer epson = _p("EPSON", [](Printer& p) { p.default_ = true; });
            Facts queued =
                sample_facts([](Facts& f) { f.jobs = {sample_job([](Job& j) { j.printer = "EPSON"; })}; });
            return contains(printer_line(epson, queued), "排隊 1") &&
                   starts_with(printer_line(epson, sample_facts()), "★");
        },
        "印表機清單文字（預設打星、排隊數）");
    c.check(
        [] {
            std::set<RepairId> ids;
            for (const Repair& r : repair_catalogue()) ids.insert(r.id);
            for (const char* key : {"clear_queue", "restart_spooler", "spooler_auto", "resume_printer",
                                    "set_default", "test_page", "remove_printer", "open_settings"}) {
                const std::optional<RepairId> id = repair_id_from_string(key);
                if (!id || !ids.count(*id)) return false;
            }
            return true;
        },
        "八個修復動作都在");
    c.check(
        [] {
            const Repair& r = find_repair(RepairId::remove_printer);
            return r.heavy && !r.backup;
        },
        "移除印表機標成重型、不假裝可還原");
    c.check(
        [&judge] {
            std::set<std::string> got, want;
            for (const CheckResult& r : judge(sample_facts()).checks) got.insert(r.key);
            for (const CheckTitle& t : CHECK_TITLES) want.insert(t.key);
            return got == want;
        },
        "每一項檢查都有結果");
}

// Scenario 32: the spool folder is emptied of files, never of folders.
void _spool_check(Checker& c) {
    const std::string message = "清暫存資料夾：刪掉 2 個檔、子資料夾留著";
    fs::path dir;
    try {
        dir = make_temp_dir("corvelin_sp_");
        for (const char* name : {"00001.SPL", "00001.SHD"})
            std::ofstream(dir / name, std::ios::binary) << "xxxxxxxxxx";
        fs::create_directory(dir / "sub");
        ClearCounts n = clear_spool_dir(path_u8(dir), discard_log);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir))
            left.push_back(path_u8(entry.path().filename()));
        c.record(n.deleted == 2 && n.failed == 0 && left == Keys{"sub"}, message);
    } catch (...) {
        c.record(false, message + "（例外：" + error_repr() + "）");
    }
    if (!dir.empty()) remove_tree(dir);
}

struct Applied {
    std::string kind;
    std::optional<std::string> name;
    std::optional<bool> paused;
    std::optional<std::string> start;
    std::optional<std::string> prev;
};

template <typename T>
std::optional<T> _field(const ordered_json& data, const char* key) {
    if (!data.is_object() || !data.contains(key)) return std::nullopt;
    return data.at(key).get<T>();
}

std::optional<ordered_json> _read_restored(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = path_u8(entry.path().filename());
        if (name.size() < 9 || name.compare(name.size() - 9, 9, ".restored") != 0) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return ordered_json::parse(text.str());
    }
    return std::nullopt;
}

// Scenarios 33-36: a backup in a folder of our own, restored through an applier that only
// records, so nothing on the computer changes.
void _backup_checks(Checker& c, const System& sys) {
    fs::path dir;
    try {
        dir = make_temp_dir("corvelin_bk_");
        Backup b(dir, sys.now);
        b.add(SpoolerItem{"Disabled"});
        b.add(PrinterItem{"EPSON", true, false});
        b.add(PrinterItem{"EPSON", false, false});
        b.add(PrinterItem{"HP", false, true});
        b.add(DefaultItem{"Microsoft Print to PDF", 0});

        std::vector<Applied> applied;
        std::vector<std::string> messages;
        auto recorder = [&](const std::string& kind, const ordered_json& data, const RestoreContext&) {
            applied.push_back({kind, _field<std::string>(data, "name"), _field<bool>(data, "paused"),
                               _field<std::string>(data, "start"), _field<std::string>(data, "prev")});
            return Outcome::done("ok");
        };
        auto collect = [&](const std::string& message, LogTag) { messages.push_back(message); };
        bool restored = restore_latest(sys, collect, dir, recorder);
        std::vector<std::string> kinds;
        for (const Applied& a : applied) kinds.push_back(a.kind);
        bool third_ok = applied.size() > 2 && applied[2].kind == "printer" && applied[2].name == "EPSON" &&
                        applied[2].paused == true && !applied[2].start && !applied[2].prev;
        bool first_ok = !applied.empty() && applied[0].prev == "Microsoft Print to PDF";
        c.record(
            restored && kinds == Keys{"default", "printer", "printer", "spooler"} && third_ok && first_ok,
            "還原：倒著改回去、同一台只還原最原始的狀態");

        std::optional<ordered_json> content = latest_backup(dir).content;
        if (!content) content = _read_restored(dir);
        c.record(contains(describe_backup(content), "預設印表機"), "備份說明文字");

        c.record(!latest_backup(dir).path, "還原過的備份不會被還原第二次");

        c.record(!restore_latest(sys, discard_log, dir), "沒有備份時還原回 False、不出錯");
    } catch (...) {
        c.record(false, "備份／還原測試例外：" + error_repr());
    }
    if (!dir.empty()) remove_tree(dir);
}

}  // namespace

Facts sample_facts(const std::function<void(Facts&)>& changes) {
    Facts f;
    f.spooler = Spooler{"Running", "Automatic"};
    f.printers = {_p("EPSON L4160 Series", [](Printer& p) { p.default_ = true; }),
                  _p("Microsoft Print to PDF", [](Printer& p) {
                      p.port = "PORTPROMPT:";
                      p.driver = "Microsoft Print To PDF";
                  })};
    f.jobs = {};
    f.ports = {Port{"USB001", "", 0, ""}};
    f.spool_dir = "C:\\Windows\\System32\\spool\\PRINTERS";
    f.spool_files = 0;
    f.spool_bytes = 0;
    f.legacy_default = 1;
    f.device = "EPSON L4160 Series,winspool,Ne00:";
    f.crashes = 0;
    f.crash_last = "";
    f.printer_err = f.job_err = f.read_err = "";
    f.reach = {};
    if (changes) changes(f);
    return f;
}

Job sample_job(const std::function<void(Job&)>& changes) {
    Job j;
    j.printer = "EPSON L4160 Series";
    j.doc = "報價單.pdf";
    j.status = "Error, Printing";
    j.submitted = "2026-11-05 09:00";
    j.age = 30;
    if (changes) changes(j);
    return j;
}

SelfCheckResult self_check(const System& sys) { return self_check(sys, evaluate); }

SelfCheckResult self_check(const System& sys, const EvaluateFn& judge) {
    Checker c;
    _diagnosis_checks(c, judge);
    _helper_checks(c, judge);
    _spool_check(c);
    _backup_checks(c, sys);
    return SelfCheckResult{c.ok, std::move(c.lines)};
}

std::string error_repr() {
    auto repr = [](const char* kind, const std::string& text) {
        return std::string(kind) + "('" + text + "')";
    };
    try {
        throw;
    } catch (const fs::filesystem_error& e) {
        return repr("filesystem_error", e.what());
    } catch (const nlohmann::json::exception& e) {
        return repr("json_error", e.what());
    } catch (const std::out_of_range& e) {
        return repr("out_of_range", e.what());
    } catch (const std::runtime_error& e) {
        return repr("runtime_error", e.what());
    } catch (const std::logic_error& e) {
        return repr("logic_error", e.what());
    } catch (const std::exception& e) {
        return repr("exception", e.what());
    } catch (...) {
        return "unknown_error()";
    }
}

}  // namespace print_core
