/*
 * Runs the program's own rules on made-up data and gathers a text line per result plus one overall
 * flag. self_check passes a single Checker through four groups in a fixed order: diagnosis
 * scenarios, small helpers, emptying a spool folder, and a backup round trip. The first two judge
 * with the function handed in, so another diagnosis can be put in its place. The last two work on
 * real files in temporary folders that they remove afterwards. Exceptions become failed lines
 * worded by error_repr, and sample_facts and sample_job supply the data that scenarios alter.
 */
#include "self_check.h"
#include "parts.h"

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

using namespace self_check_parts;

namespace {

// All three parameters are strings, so a swapped order still compiles: port first, then driver,
// then name. The other fields keep their defaults.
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
            // An empty status must give no flags at all, not a list with one empty flag.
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
            // BRW1 has a host in the map and USB001 has none. WSD-1234 and the shared printer are
            // not in the map, so they have to be recognised without it.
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
            // The value ends in driver and port, so the name is what remains before the last two
            // commas: "A,B,winspool,Ne00:" gives "A,B", where cutting at the first comma would
            // give "A".
            return device_name(std::string("Brother HL-L3270CDW series,winspool,Ne02:")) ==
                       "Brother HL-L3270CDW series" &&
                   device_name(std::string("A,B,winspool,Ne00:")) == "A,B";
        },
        "從 Device 值取預設印表機名稱（名稱有逗號也對）");
    // Within single quotes PowerShell reads a doubled quote as one literal quote; a lone one would
    // end the string early and leave the rest to be parsed as code.
    c.check([] { return ps_str("O'Neil") == "'O''Neil'"; }, "印表機名稱放進 PowerShell 會跳脫單引號");
    c.check([] { return fmt_bytes(512) == "512 B" && fmt_bytes(2048) == "2.0 KB"; }, "檔案大小文字");
    c.check(
        [] {
            // The job is moved to "EPSON" because sample_job names the longer "EPSON L4160
            // Series", and the queue count goes by printer name.
            Printer epson = _p("EPSON", [](Printer& p) { p.default_ = true; });
            Facts queued =
                sample_facts([](Facts& f) { f.jobs = {sample_job([](Job& j) { j.printer = "EPSON"; })}; });
            return contains(printer_line(epson, queued), "排隊 1") &&
                   starts_with(printer_line(epson, sample_facts()), "★");
        },
        "印表機清單文字（預設打星、排隊數）");
    c.check(
        [] {
            // Each key must convert to an id and that id must be in the catalogue, so a repair
            // missing on either side fails. Further catalogue entries do not.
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
            // Comparing sets catches a title without a row and a row without a title, whatever
            // order the rows come in.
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
    // Declared outside the try so that the clean-up after the catch can reach it. It stays empty
    // if making the folder throws, and then nothing is removed.
    fs::path dir;
    try {
        dir = make_temp_dir("corvelin_sp_");
        // Each stream is a temporary that closes at the end of its statement. Windows would
        // normally refuse to delete a file that is still open.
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

// What the recorder saw of one restored item. The optionals keep an absent field apart from false
// or empty text, which `third_ok` below depends on.
struct Applied {
    std::string kind;
    std::optional<std::string> name;
    std::optional<bool> paused;
    std::optional<std::string> start;
    std::optional<std::string> prev;
};

// Only a missing key, or data that is no object, gives nullopt. A field that is present with the
// wrong type makes get<T> throw.
template <typename T>
std::optional<T> _field(const ordered_json& data, const char* key) {
    if (!data.is_object() || !data.contains(key)) return std::nullopt;
    return data.at(key).get<T>();
}

// Takes the first match, which is enough because the test folder receives a single backup. Text
// that is not valid JSON throws to the caller.
std::optional<ordered_json> _read_restored(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = path_u8(entry.path().filename());
        // The length test comes first because size() is unsigned: for a name shorter than the 9
        // characters of ".restored", the subtraction would wrap round.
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
        // Five items go in and four must come out, last first: default, HP, EPSON, spooler. EPSON
        // was added twice, first paused and then not, and the earlier state has to win, so the
        // item at index 2 must be EPSON with paused true.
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
        // The size is tested before the indexing, so a restore that applies too little gives a
        // failed line and not an access past the end.
        bool third_ok = applied.size() > 2 && applied[2].kind == "printer" && applied[2].name == "EPSON" &&
                        applied[2].paused == true && !applied[2].start && !applied[2].prev;
        bool first_ok = !applied.empty() && applied[0].prev == "Microsoft Print to PDF";
        c.record(
            restored && kinds == Keys{"default", "printer", "printer", "spooler"} && third_ok && first_ok,
            "還原：倒著改回去、同一台只還原最原始的狀態");

        // After a restore the backup may no longer be found as the latest, so its text is then
        // read from the file ending in ".restored".
        std::optional<ordered_json> content = latest_backup(dir).content;
        if (!content) content = _read_restored(dir);
        c.record(contains(describe_backup(content), "預設印表機"), "備份說明文字");

        // Depends on the restore above having used up the only backup, as does the next check,
        // which expects false and no exception.
        c.record(!latest_backup(dir).path, "還原過的備份不會被還原第二次");

        c.record(!restore_latest(sys, discard_log, dir), "沒有備份時還原回 False、不出錯");
    } catch (...) {
        c.record(false, "備份／還原測試例外：" + error_repr());
    }
    if (!dir.empty()) remove_tree(dir);
}

}  // namespace

// `changes` runs last and can override any field. The parts must agree with each other: `device`
// names the same printer that carries `default_`, and the USB001 port is the one _p gives the
// EPSON.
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

// The job belongs to the sample's EPSON by name. A scenario that uses printers with other names
// has to set `printer` itself if the match matters.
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

// The order of the calls is the order of the result lines. Only the first two groups use `judge`;
// the spool and backup groups test real code directly.
SelfCheckResult self_check(const System& sys, const EvaluateFn& judge) {
    Checker c;
    _diagnosis_checks(c, judge);
    _helper_checks(c, judge);
    _spool_check(c);
    _backup_checks(c, sys);
    return SelfCheckResult{c.ok, std::move(c.lines)};
}

// The bare throw raises the current exception again so that its type can be matched; with none
// being handled it would end the program. Derived types must come before their bases:
// filesystem_error is a runtime_error and out_of_range a logic_error, so a later place would lose
// the exact kind. An invalid_argument, for instance, is reported as logic_error.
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
