/*
 * Runs the repairs against a fake Windows and checks what they log, which scripts they send, what
 * they back up and how an undo brings it back. Facts plays the snapshot a repair decides from,
 * FakeSystem answers and records the scripts, and the temporary folder holds the spool and the
 * backups. Most tests go through run_repairs, which gives one Backup to all the steps of a run;
 * some call a single step with a RepairContext. The queue tests build on each other: ClearedQueue
 * adds a spool folder and an undo, KeptJobs a backup written by hand.
 */
#include "print_core/repair/repairs.h"
#include "print_core/repair/repairs_testing.h"
#include "print_core/spool/quarantine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "print_core/model/classify.h"
#include "print_core/printers/settings.h"
#include "print_core/snapshot/gather.h"
#include "print_core/spool/clear_choice.h"
#include "print_core/spool/folder.h"
#include "print_core/spooler/service.h"
#include "print_core/util/log_indent.h"
#include "print_core/util/temp_dir.h"
#include "print_core/util/text.h"
#include "support/fake_system.h"
#include "support/folder_age.h"

namespace print_core {
namespace {

using testing::FakeSystem;
using testing::LogLines;
namespace fs = std::filesystem;

// The defaults describe a local USB printer with nothing wrong, so a test spells out just the
// fields it is about.
Printer printer(const std::string& name, const std::string& status = "Normal", bool offline = false,
                const std::string& port = "USB001", const std::string& driver = "Generic") {
    Printer p;
    p.name = name;
    p.status = status;
    p.port = port;
    p.driver = driver;
    p.type = "Local";
    p.offline = offline;
    return p;
}

// Paused and offline on purpose: a repair that picked printers by state alone would take this one
// too, so its absence from a result shows that virtual printers are left out.
Printer pdf() {
    return printer("Microsoft Print to PDF", "Paused", true, "PORTPROMPT:", "Microsoft Print To PDF");
}

// A PowerShell that answers every script well: the spooler stops and starts when told,
// printer methods return 0 and drivers are free to go.
FakeSystem::PsAnswer healthy_pc() {
    // The answer function is copied when it is handed to a fake system. The state sits behind a
    // shared pointer so that the copies agree on whether the spooler runs.
    auto state = std::make_shared<std::string>("Running");
    return [state](const std::string& script) -> RunResult {
        // The combined run is recognised before the single stop and start. The state reads Stopped
        // while its answer is made and Running afterwards, as it would around a real run.
        if (testing::is_stop_start_script(script)) {
            *state = "Stopped";
            RunResult started = testing::answer_stop_start(script, "STATE=Stopped\r\nFINAL=Stopped\r\n",
                                                           {0, "STATE=Running\r\n"});
            *state = "Running";
            return started;
        }
        // A stop alone leaves the state at Stopped, so a later status query says so until one of
        // the start scripts comes.
        if (starts_with(script, "$s = Get-Service Spooler")) {
            *state = "Stopped";
            return {0, "STATE=Stopped\r\nFINAL=Stopped\r\n"};
        }
        if (starts_with(script, "Start-Service Spooler")) {
            *state = "Running";
            return {0, "STATE=Running\r\n"};
        }
        // The status query is compared as a whole script, and its answer comes from the remembered
        // state, so it fits the order of the stops and starts before it.
        if (script == SPOOLER_STATUS_PS) return {0, *state + "\r\n"};
        if (starts_with(script, "if(@(Get-Printer")) return {0, "DRV=removed"};
        if (starts_with(script, "Set-Service Spooler") && contains(script, "Start-Service")) {
            *state = "Running";  // the start type, then the start, in one run
            return {0, "STATE=Running\r\n"};
        }
        if (starts_with(script, "'ITEM=0'")) {  // several settings in one run, each done
            std::string out;
            for (std::size_t at = 0, n = 0; (at = script.find("\n'ITEM=", at + 1)) != std::string::npos || n == 0; ++n) {
                out += "ITEM=" + std::to_string(n) + "\r\nRV=0\r\n";
                if (at == std::string::npos) break;
            }
            return {0, out};
        }
        // Anything not recognised above counts as a printer method that returned 0. A test that
        // needs a refusal has to install its own answer.
        return {0, "RV=0"};
    };
}

// Each test edits the facts first and then runs repairs; the fake system starts out answering as a
// healthy PC.
class Repairs : public ::testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir("corvelin-repairs-"); }
    void TearDown() override { remove_tree(dir); }

    std::shared_ptr<Backup> run(const std::vector<RepairId>& ids, const std::string& target = "") {
        return run_on(sys, ids, target);
    }
    std::shared_ptr<Backup> run_on(const System& on, const std::vector<RepairId>& ids,
                                   const std::string& target = "") {
        // Each call makes a new Backup on the same folder. Steps in one call therefore share a
        // backup file, while two calls write two.
        return run_repairs(on, find_repairs(ids), facts, log.fn(),
                           std::make_shared<Backup>(dir / "backups", Clock::now), target)
            .backup;
    }
    std::vector<ordered_json> saved() const {
        std::vector<ordered_json> out;
        fs::path folder = dir / "backups";
        // A folder that was never created means that nothing was saved, which is a valid result
        // here and not an error.
        if (!fs::exists(folder)) return out;
        std::vector<fs::path> files;
        // The name filter skips the other things that live beside the backup files, such as the
        // quarantine folders.
        for (const auto& e : fs::directory_iterator(folder))
            if (is_backup_file_name(path_u8(e.path().filename()))) files.push_back(e.path());
        std::sort(files.begin(), files.end());  // oldest first: names begin with the time
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            auto doc = ordered_json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
            // The items are flattened over all files, oldest file first, so a test can compare
            // them in the order in which they were saved.
            for (const auto& item : doc["items"]) out.push_back(item);
        }
        return out;
    }

    // Declared before sys because members are initialised in this order and sys copies it. Tests
    // that override a single script also fall back on it for the rest.
    FakeSystem::PsAnswer healthy = healthy_pc();
    FakeSystem sys{healthy};
    Facts facts;
    LogLines log;
    fs::path dir;
};

TEST(Catalogue, HoldsTheEightRepairsInOrderWithTheirFlags) {
    struct Row {
        RepairId id;
        const char* name;
        bool backup, heavy, needs_target;
    };
    // The columns are the three flags in order: whether the step saves a backup, whether it is a
    // heavy one, and whether a printer must be chosen first. Clearing the queue has no backup flag
    // although it does keep the files it takes.
    const std::vector<Row> rows = {
        {RepairId::clear_queue, "清除卡住的列印工作", false, false, false},
        {RepairId::restart_spooler, "重新啟動列印服務", false, false, false},
        {RepairId::spooler_auto, "列印服務改回自動", true, false, false},
        {RepairId::resume_printer, "恢復列印", true, false, false},
        {RepairId::set_default, "設成預設印表機", true, false, true},
        {RepairId::test_page, "列印測試頁", false, false, false},
        {RepairId::remove_printer, "移除這台印表機", false, true, true},
        {RepairId::open_settings, "開啟印表機設定", false, false, false},
    };
    // The sizes are compared with an assertion that stops the test, because the loop below indexes
    // the catalogue by row.
    ASSERT_EQ(repair_catalogue().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Repair& r = repair_catalogue()[i];
        EXPECT_EQ(r.id, rows[i].id);
        EXPECT_EQ(r.name, rows[i].name);
        EXPECT_EQ(r.backup, rows[i].backup) << to_string(r.id);
        EXPECT_EQ(r.heavy, rows[i].heavy) << to_string(r.id);
        EXPECT_EQ(r.needs_target, rows[i].needs_target) << to_string(r.id);
        EXPECT_FALSE(r.hint.empty()) << to_string(r.id);
        EXPECT_TRUE(r.run) << to_string(r.id);
        // Compares addresses: the lookup must hand back the catalogue's own entry and not a copy
        // of it.
        EXPECT_EQ(&find_repair(r.id), &r);
    }
    EXPECT_EQ(find_repair(RepairId::clear_queue).hint,
              "停止列印服務 → 只清掉卡住的列印工作和留下來的舊檔 → 重新啟動列印服務。\n"
              "「刪不掉的列印工作」用這個清；在等印表機的文件不會動。\n\n"
              "⚠️ 清掉的文件要重新按列印（會先收在備份裡，可以還原）。");
}

TEST_F(Repairs, EmptyKeyListLogsNothingAndSavesNothing) {
    auto b = run({});
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(b->path);
}

// A name from outside (the policy's list) is looked up before anything runs: every
// repair's name finds it again, a name that is no repair's finds none.
TEST(RepairNames, EveryNameFindsItsRepairAndAnUnknownOneNone) {
    for (const Repair& r : repair_catalogue()) EXPECT_EQ(repair_id_from_string(to_string(r.id)), r.id);
    EXPECT_EQ(repair_id_from_string("no_such_repair"), std::nullopt);
    EXPECT_EQ(repair_id_from_string(""), std::nullopt);
    // The lookup is exact about case, so a policy that writes the name with capitals gets no
    // repair.
    EXPECT_EQ(repair_id_from_string("Clear_Queue"), std::nullopt);
}

TEST_F(Repairs, AStepThatRaisesIsLoggedAndTheRunGoesOn) {
    // A plain file stands where a folder is needed, so the backup below it cannot be created and
    // the first step throws while saving the old start type.
    std::ofstream(dir / "blocker") << "x";
    facts.spooler = Spooler{"Stopped", "Disabled"};
    auto b = run_repairs(sys, find_repairs({RepairId::spooler_auto, RepairId::restart_spooler}), facts,
                         log.fn(), std::make_shared<Backup>(dir / "blocker" / "backups", Clock::now))
                 .backup;
    // The lines are indexed below, so a run that logged too little has to end the test here.
    ASSERT_GE(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0], "cmd|▶ 列印服務改回自動");
    EXPECT_TRUE(starts_with(log.lines[1], "err|" + IDSP + "失敗：")) << log.lines[1];
    EXPECT_EQ(log.lines[2], "cmd|▶ 重新啟動列印服務");
    // The old value could not be saved, so the start type was never touched.
    for (const std::string& s : sys.scripts()) EXPECT_FALSE(starts_with(s, "Set-Service")) << s;
}

// The clear takes the stuck job alone, by its number: the job waiting for the paused
// printer, and its files, stay queued; the backup records what went, job by job.
TEST_F(Repairs, ClearQueueTakesOnlyTheStuckJobThenResumeSharesOneBackup) {
    facts.spool_dir = path_u8(dir / "spool");
    fs::create_directories(dir / "spool");
    // Two files for each of the two jobs, one byte in each; the byte count in the backup below
    // rests on that.
    for (const char* name : {"00001.SHD", "00001.SPL", "00002.SHD", "00002.SPL"})
        std::ofstream(dir / "spool" / name) << "x";
    facts.spooler = Spooler{"Running", "Automatic"};
    facts.printers = {printer("EPSON", "Paused"), printer("HP")};
    // Job 1 on HP carries an error status and is the stuck one. Job 2 is much older, but it has no
    // status and its printer is merely paused, so its age alone must not get it cleared.
    facts.jobs = {Job{"HP", "報價單.pdf", "Error, Printing", "", 30, 1}, Job{"EPSON", "合約.pdf", "", "", 900, 2}};
    facts.spool_files = 4;
    facts.spool_orphans = 0;
    // Both steps run in one call and so write into one backup: first the cleared queue, then the
    // state of the printer before it was resumed.
    auto b = run({RepairId::clear_queue, RepairId::resume_printer});
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "cmd|▶ 清除卡住的列印工作",
                             "dim|" + IDSP + "停止列印服務…",
                             "dim|" + IDSP + "列印服務：已停止",
                             "ok|" + IDSP + "✔ 清掉 1 份卡住的文件（「報價單.pdf」（HP））",
                             "dim|" + IDSP + "（其他 1 份文件都留在佇列裡，會接著印）",
                             "ok|" + IDSP + "✔ 列印服務已啟動",
                             "dim|" + IDSP + "（清掉的文件要重新按列印）",
                             "dim|" + IDSP + "（清掉的文件先收在備份裡，按「還原上一次的修改」可以放回佇列）",
                             "cmd|▶ 恢復列印",
                             "ok|" + IDSP + "✔ EPSON：恢復列印、取消離線使用",
                         }));
    EXPECT_TRUE(fs::exists(dir / "spool" / "00002.SHD"));
    EXPECT_TRUE(fs::exists(dir / "spool" / "00002.SPL"));
    EXPECT_FALSE(fs::exists(dir / "spool" / "00001.SPL"));
    ASSERT_TRUE(b->path);
    // The quarantine is located from the path of the backup file, so the two stay paired without a
    // path of their own in the record.
    EXPECT_TRUE(fs::exists(quarantine_dir(*b->path) / "00001.SHD"));
    EXPECT_TRUE(fs::exists(quarantine_dir(*b->path) / "00001.SPL"));
    // The job's number, printer, document and files are recorded, because an undo has to know
    // which printer a file needs before it can go back.
    const ordered_json cleared = {{"id", 1}, {"printer", "HP"}, {"doc", "報價單.pdf"}, {"files", {"00001.SHD", "00001.SPL"}}};
    EXPECT_EQ(saved(), (std::vector<ordered_json>{
                           {{"kind", "spool"},
                            {"data",
                             {{"name", facts.spool_dir},
                              {"folder", facts.spool_dir},
                              {"files", 2},
                              {"bytes", 2},
                              {"jobs", {cleared}},
                              {"leftovers", ordered_json::array()}}}},
                           {{"kind", "printer"},
                            {"data", {{"name", "EPSON"}, {"paused", true}, {"offline", false}}}}}))
        << join(log.lines, "\n");
}

// Leftovers are spool files of no listed job written before the snapshot: a job sent
// since then is nobody's leftover. Any other file is never touched.
TEST_F(Repairs, ClearQueueTakesLeftoversOnlyWhenEveryQueueWasRead) {
    const fs::path spool = dir / "spool";
    fs::create_directories(spool);
    facts.spool_dir = path_u8(spool);
    // Job 7 is listed in the facts, so its two files are owned. FP00009.TMP belongs to no listed
    // job and is the one leftover; desktop.ini is no spool file and is not counted, which gives 3
    // spool files and 1 orphan.
    for (const char* name : {"00007.SHD", "00007.SPL", "FP00009.TMP", "desktop.ini"}) std::ofstream(spool / name) << "x";
    facts.spooler = Spooler{"Running", "Automatic"};
    facts.printers = {printer("HP")};
    facts.jobs = {Job{"HP", "a", "", "", 10, 7}};
    facts.spool_files = 3;
    facts.spool_orphans = 1;
    // The snapshot is dated one second ahead so that the files written just now count as older
    // than it.
    facts.taken_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count() + 1000;
    Printer shared = printer("\\\\SRV\\HP");
    shared.type = "Connection";
    // The queue of this printer gave no answer, so its jobs are unknown and a file that looks
    // orphaned could be one of them.
    shared.unanswered = true;
    Facts unread = facts;
    unread.printers.push_back(shared);
    const SpoolScan scan = scan_spool_dir(facts.spool_dir);
    EXPECT_TRUE(choose_spool_files(scan, clear_target(unread)).files.spool_files.empty())
        << "a queue nobody read may own the file";
    Facts later = facts;
    // Moves the snapshot to about a minute before the files were written. The same leftover now
    // looks like a job sent afterwards and is not taken.
    later.taken_ms -= 60000;
    EXPECT_TRUE(choose_spool_files(scan, clear_target(later)).files.spool_files.empty())
        << "written after the snapshot: a job nobody judged";
    // With each queue read and the file older than the snapshot, the leftover is chosen, and job
    // 7, which is not stuck, is not.
    const SpoolChoice choice = choose_spool_files(scan, clear_target(facts));
    EXPECT_EQ(choice.leftovers, std::vector<std::string>{"FP00009.TMP"});
    EXPECT_TRUE(choice.jobs.empty());
}

// A cleared queue kept in the backup, and its undo.
class ClearedQueue : public Repairs {
protected:
    void SetUp() override {
        // The base makes the temporary folder that the spool is placed in, so it has to run first.
        // The facts name no printers or jobs here, and a clear then takes every spool file it
        // finds.
        Repairs::SetUp();
        spool = dir / "spool";
        fs::create_directories(spool);
        facts.spool_dir = path_u8(spool);
    }
    void job(const std::string& stem, const std::string& text = "data") {
        // Both halves of a job get the same text, so a test can tell an older job from a newer one
        // by its contents.
        std::ofstream(spool / (stem + ".SHD")) << text;
        std::ofstream(spool / (stem + ".SPL")) << text;
    }
    std::vector<std::string> in_spool() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(spool)) names.push_back(path_u8(e.path().filename()));
        // Directory iteration has no fixed order, so the names are sorted to be comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Works on the latest pending backup in the folder. True means that this backup is dealt with;
    // false means that it stays pending and a further undo will try it again.
    bool undo() { return restore_latest(sys, log.fn(), dir / "backups"); }
    fs::path spool;
};

TEST_F(ClearedQueue, UndoPutsTheJobsBackWithTheSpoolerStoppedAndStartsIt) {
    job("00003");
    job("00004");
    // A temporary spool file beside the two jobs makes five files to bring back. The desktop.ini
    // is not the spooler's and must survive both the clear and the undo.
    std::ofstream(spool / "FP00009.TMP") << "t";
    std::ofstream(spool / "desktop.ini") << "mine";
    auto b = run({RepairId::clear_queue});
    EXPECT_EQ(in_spool(), std::vector<std::string>{"desktop.ini"});
    log.lines.clear();
    // The clear has already sent scripts of its own. This count lets the checks below look at the
    // undo's scripts alone.
    std::size_t scripts_before = sys.scripts().size();

    EXPECT_TRUE(undo());
    EXPECT_EQ(in_spool(), (std::vector<std::string>{"00003.SHD", "00003.SPL", "00004.SHD", "00004.SPL",
                                                    "FP00009.TMP", "desktop.ini"}));
    EXPECT_TRUE(starts_with(log.lines.back(), "ok|" + IDSP + "✔ 清掉的列印工作放回佇列了（5 個列印檔）"))
        << log.lines.back();
    // Stopped before the files came back, started after: the clear's one stop-and-start run.
    std::vector<std::string> scripts = sys.scripts();
    // Cuts off the scripts of the clear, so that the single run counted next is the undo's.
    scripts.erase(scripts.begin(), scripts.begin() + static_cast<long>(scripts_before));
    EXPECT_EQ(std::count_if(scripts.begin(), scripts.end(), testing::is_stop_start_script), 1);
    EXPECT_EQ(scripts.size(), 1u) << "the state it stopped in is the run's own report";
    EXPECT_TRUE(std::none_of(scripts.begin(), scripts.end(),
                             [](const std::string& s) { return starts_with(s, "Start-Service Spooler"); }));
}

TEST_F(ClearedQueue, ANewerJobOfTheSameNumberIsNeverReplaced) {
    job("00003", "old");
    job("00004", "old");
    auto b = run({RepairId::clear_queue});
    // Just one file of the new job exists, yet both old files of job 3 must stay out: an old SPL
    // beside the new SHD would join two different documents. Job 4 is untouched by this and
    // returns in full.
    std::ofstream(spool / "00003.SHD") << "newer";  // the spooler gave 3 to a new job meanwhile
    log.lines.clear();
    EXPECT_TRUE(undo());
    EXPECT_EQ(in_spool(), (std::vector<std::string>{"00003.SHD", "00004.SHD", "00004.SPL"}));
    std::ifstream in(spool / "00003.SHD");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "newer");
    const fs::path q = quarantine_dir(*b->path);
    // What could not go back is still in the quarantine, and the warning names the folder and the
    // files.
    EXPECT_TRUE(fs::exists(q / "00003.SHD") && fs::exists(q / "00003.SPL"));
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(),
                        "warn|" + IDSP + "⚠ 佇列裡已經有同號碼的新工作，這 2 個檔案沒放回，留在 " + path_u8(q) +
                            "：00003.SHD、00003.SPL"),
              log.lines.end());
    EXPECT_FALSE(latest_backup(dir / "backups").path) << "done: the rest stays for a person to look at";
}

// A clear or an undo killed between two files leaves a job cut in two, or a file both here
// and there (across volumes a file is copied before its original goes). That is no newer
// job: the next undo completes the jobs and loses nothing.
TEST_F(ClearedQueue, AnInterruptedMoveIsNoNewerJob) {
    job("00003");
    job("00004");
    auto b = run({RepairId::clear_queue});
    const fs::path q = quarantine_dir(*b->path);
    // The copy has the same contents as the file in the quarantine, which sets it apart from a
    // newer job that happens to have the number.
    fs::copy_file(q / "00003.SHD", spool / "00003.SHD");  // copied back, its original not yet gone
    fs::rename(q / "00004.SPL", spool / "00004.SPL");     // half of the job moved back
    log.lines.clear();
    EXPECT_TRUE(undo());
    EXPECT_EQ(in_spool(), (std::vector<std::string>{"00003.SHD", "00003.SPL", "00004.SHD", "00004.SPL"}));
    // Three counts the files that were still in the quarantine: both of job 3, whose SHD was
    // merely copied, and the SHD of job 4. Its SPL had been moved already and is not counted.
    EXPECT_TRUE(starts_with(log.lines.back(), "ok|" + IDSP + "✔ 清掉的列印工作放回佇列了（3 個列印檔）"))
        << log.lines.back();
}

TEST_F(ClearedQueue, AQuarantineAlreadyDeletedLeavesNothingToPutBack) {
    job("00003");
    auto b = run({RepairId::clear_queue});
    fs::remove_all(quarantine_dir(*b->path));
    log.lines.clear();
    std::size_t scripts_before = sys.scripts().size();
    // With nothing left to put back the undo counts as finished, so this backup does not block the
    // way to an older one.
    EXPECT_TRUE(undo());
    EXPECT_EQ(log.lines, std::vector<std::string>{"dim|" + IDSP + "－ 清掉的列印工作的備份 " +
                                                  path_u8(quarantine_dir(*b->path)) + " 已經不在了，沒有東西可以放回"});
    EXPECT_EQ(sys.scripts().size(), scripts_before) << "the spooler is left alone";
}

TEST_F(ClearedQueue, ASpoolerThatWillNotStopKeepsTheFilesInTheBackup) {
    job("00003");
    run({RepairId::clear_queue});
    // The status stays at Running and the stop reports nothing, so the undo has no proof that the
    // spooler stopped. Files put back under a running spooler would not be safe from it, so none
    // are moved.
    sys.answer_ps([](const std::string& script) -> RunResult {
        if (script == SPOOLER_STATUS_PS) return {0, "Running"};
        return {0, ""};
    });
    log.lines.clear();
    EXPECT_FALSE(undo());
    EXPECT_TRUE(in_spool().empty());
    EXPECT_TRUE(latest_backup(dir / "backups").path) << "still pending: the next undo tries again";
}

// Documents leave the queue only into a copy that undo finds, unless the person agreed to
// lose them; the question comes before the spooler stops, and no answer is "no".
TEST_F(ClearedQueue, NoPlaceForACopyLeavesTheQueueUnlessThePersonAgrees) {
    struct Place {
        const char* what;
        fs::path folder;
        std::function<void()> spoil;
        std::optional<std::uintmax_t> free;
    };
    const fs::path blocked = dir / "blocked";
    // The first two places cannot hold a folder at all. The third has 5000 bytes free for two
    // files of 1000, which is still refused: the clear wants more room than the files themselves
    // take.
    const std::vector<Place> places = {
        {"the backups folder is a file", blocked, [&] { std::ofstream(blocked) << "x"; }, std::nullopt},
        {"a file where a folder above it belongs", blocked / "Corvelin" / "backups",
         [&] { std::ofstream(blocked) << "x"; }, std::nullopt},
        {"too little free space", dir / "backups", [] {}, 5000},
    };
    struct Answer {
        const char* what;
        std::optional<bool> says;  // none: nobody to ask
    };
    // Each of the three places is tried with each of the three answers, nine runs in all, and the
    // trace names the pair that failed.
    for (const Place& place : places)
        for (const Answer& answer : {Answer{"nobody asked", std::nullopt}, Answer{"no", false}, Answer{"yes", true}}) {
            SCOPED_TRACE(std::string(place.what) + ", " + answer.what);
            // Whatever the previous run left has to go, whether it was a file or a folder, before
            // this place is spoiled afresh.
            fs::remove_all(blocked);
            fs::remove_all(dir / "backups");
            place.spoil();
            job("00003", std::string(1000, 'x'));
            // A copy of the fake system with its own answer about free space. Its scripts still
            // have to be recorded in sys, since the count below is read from there.
            System room = sys;
            room.free_space = [&](const fs::path&) { return place.free; };
            std::vector<std::string> questions;
            AskFn ask;
            // With no answer given the function stays empty, which is how a run without anyone to
            // ask looks to the repair.
            if (answer.says)
                ask = [&](const std::string& q) {
                    questions.push_back(q);
                    return *answer.says;
                };
            log.lines.clear();
            const std::size_t scripts_before = sys.scripts().size();
            auto b = run_repairs(room, find_repairs({RepairId::clear_queue}), facts, log.fn(),
                                 std::make_shared<Backup>(place.folder, Clock::now), "", ask)
                         .backup;
            EXPECT_FALSE(b->saved()) << "nothing was written: no backup to name";
            // Someone who can be asked is asked exactly once, whichever way the answer goes.
            EXPECT_EQ(questions.size(), answer.says ? 1u : 0u);
            if (answer.says && *answer.says) {
                EXPECT_TRUE(in_spool().empty());
                EXPECT_TRUE(contains(questions[0], "直接刪掉佇列裡的 2 個列印檔嗎？")) << questions[0];
                EXPECT_NE(std::find(log.lines.begin(), log.lines.end(),
                                    "warn|" + IDSP + "你同意了不留備份：清掉的列印檔會直接刪除"),
                          log.lines.end());
                // Agreement is the one path that empties the queue. The checks after this are for
                // a refusal and for nobody to ask, which must end the same way.
                continue;
            }
            EXPECT_EQ(in_spool(), (std::vector<std::string>{"00003.SHD", "00003.SPL"}));
            // The same number of scripts as before the run shows that the question was settled
            // before any stop was sent.
            EXPECT_EQ(sys.scripts().size(), scripts_before) << "the spooler is left running";
            EXPECT_EQ(log.lines.back(),
                      "err|" + IDSP + "✘ 佇列沒有清：沒有同意不留備份就刪，所以列印服務和佇列都沒有動");
            // The searched text ends in a blank, as in a line that goes on with a number of
            // cleared files. No such line may appear when nothing was cleared.
            EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                                    [](const std::string& l) { return contains(l, "清掉 "); }),
                      0)
                << join(log.lines, "\n");
        }
}

// Which quarantines are old is the tool's own record (its sequence, then its UTC time),
// never the folders' times: a clock once set ahead must not make the newest go.
TEST_F(ClearedQueue, OldQuarantinesGoByTheToolsOwnOrder) {
    fs::path backups = dir / "backups";
    struct Old {
        const char* stem;
        int seq;        // 0: written before the sequence was kept
        int days_ago;   // of its recorded UTC time; negative: the clock was ahead
        bool restored;  // undone already: "STAMP.restored"
        bool readable;
    };
    // Worked through: the first two go by age at 40 and 20 days against the limit of 14. Of the
    // readable ones left, the coming clear adds the newest, and the five kept are that one and
    // sequences 8, 7, 6 and 5; sequence 4 falls out. The unreadable one is not counted among the
    // five.
    const std::vector<Old> olds = {
        {"20240101_000001", 0, 40, false, true},  // past the age limit
        {"20240101_000002", 3, 20, true, true},   // past the age limit, undone
        {"20240101_000003", 4, -300, false, true},  // written with the clock ahead...
        {"20240101_000004", 5, -300, false, true},
        {"20240101_000005", 6, -300, true, true},
        {"20240101_000006", 7, -300, false, true},
        {"20240101_000007", 8, 1, false, true},   // ...then the newest, after the clock was put right
        {"20240101_000008", 0, 0, false, false},  // its backup cannot be read: never pruned
    };
    for (const Old& o : olds) {
        fs::path q = backups / (std::string(o.stem) + ".queue");
        fs::create_directories(q);
        std::ofstream(q / "00001.SPL") << std::string(1024, 'x');
        ordered_json doc = {{"time", "?"}, {"items", ordered_json::array()}};
        // Leaving the field out gives the older form of the record, which has to be ordered by its
        // UTC time alone.
        if (o.seq) doc["seq"] = o.seq;
        // A negative number of days puts the recorded time into the future, as a clock set ahead
        // would have done.
        doc["utc"] = backup_utc(Clock::now() - std::chrono::hours(24 * o.days_ago));
        // An undone backup keeps its quarantine but has another file ending, so the pruning has to
        // look at both endings.
        std::ofstream(backups / (std::string(o.stem) + (o.restored ? ".restored" : ".json")))
            << (o.readable ? doc.dump() : "{not json");
        // The folder times say the opposite of the record.
        make_folder_older(q, std::chrono::hours(o.days_ago < 0 ? 24 * 30 : 1));
    }
    // Pruning is part of a clear, so one more job is cleared to set it off. Its own quarantine
    // becomes the sixth folder.
    job("00003");
    run({RepairId::clear_queue});
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(backups))
        if (fs::is_directory(e.path())) left.push_back(path_u8(e.path().filename()));
    std::sort(left.begin(), left.end());
    // Five within the limit and the unreadable one. The newest folder is named after the current
    // time, so it sorts last and is left out of the comparison below.
    ASSERT_EQ(left.size(), 6u) << join(left, " ");
    EXPECT_EQ(std::vector<std::string>(left.begin(), left.begin() + 5),
              (std::vector<std::string>{"20240101_000004.queue", "20240101_000005.queue", "20240101_000006.queue",
                                        "20240101_000007.queue", "20240101_000008.queue"}));
    // Three folders with one file of 1024 bytes each give the 3.0 KB in the line.
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(),
                        "dim|" + IDSP + "刪掉 3 份舊的「清掉的列印工作」備份（超過 14 天或超過 5 份），騰出 3.0 KB"),
              log.lines.end());
}

// A backup of a cleared queue as the clear records it: each job with its printer and files.
class KeptJobs : public ClearedQueue {
protected:
    struct Kept {
        int id;
        std::string printer;
        std::string doc;
    };
    // The backup and its quarantine; `record` false writes the older form without "jobs".
    fs::path keep(const std::vector<Kept>& jobs, bool record = true) {
        // The backup is written directly instead of by a clear, so a test decides which printers
        // and which form of record the undo will meet.
        Backup b(dir / "backups", Clock::now);
        ordered_json data = {{"name", facts.spool_dir}, {"folder", facts.spool_dir}};
        // Each job has two files of four bytes, the word "kept", which makes 2 files and 8 bytes a
        // job.
        data["files"] = 2 * jobs.size();
        data["bytes"] = 8 * jobs.size();
        ordered_json list = ordered_json::array();
        for (const Kept& k : jobs) {
            // Spool names have five digits here, so the prefix fits job numbers of one digit.
            const std::string stem = "0000" + std::to_string(k.id);
            list.push_back({{"id", k.id}, {"printer", k.printer}, {"doc", k.doc},
                            {"files", {stem + ".SHD", stem + ".SPL"}}});
        }
        if (record) {
            data["jobs"] = list;
            data["leftovers"] = ordered_json::array();
        }
        // Adding the item is what writes the file and gives the backup its path. The quarantine's
        // place is derived from that path, so it can be worked out only after this.
        b.add(print_core::BackupKind::spool, data);
        const fs::path q = quarantine_dir(*b.path);
        fs::create_directories(q);
        for (const Kept& k : jobs)
            for (const char* ext : {".SHD", ".SPL"}) std::ofstream(q / ("0000" + std::to_string(k.id) + ext)) << "kept";
        return q;
    }
    // The stop's report of a run that names the printers before it stops the spooler: the
    // registry's printers, or the error that stopped their read (none: the list is unreadable).
    static std::string stop_report(const std::optional<std::vector<std::string>>& printers) {
        std::string lines;
        // An empty list and no list are different: the first is a PC that has no printers, the
        // second a read that failed and says nothing about which printers exist.
        if (printers)
            for (const std::string& n : *printers) lines += "PRINTER=" + n + "\r\n";
        else
            lines += "PRINTERS_ERR=Requested registry access is not allowed.\r\n";
        return lines + "STATE=Stopped\r\nFINAL=Stopped\r\n";
    }
    static bool names_printers(const std::string& script) {
        // Some stop-and-start runs also print the printers before they stop. Just those may be
        // answered with printer lines, so the script text is searched for them.
        return testing::is_stop_start_script(script) && contains(script, "'PRINTER='");
    }
    // The PC's printers as the undo's stop-and-start run reads them; the rest as healthy_pc answers.
    void printers_are(const std::vector<std::string>& names) {
        // Replaces the whole answer function. The inner one is a fresh healthy PC, so its spooler
        // starts out as running again.
        sys.answer_ps([names, inner = healthy_pc()](const std::string& script) -> RunResult {
            if (names_printers(script))
                return testing::answer_stop_start(script, stop_report(names), {0, "STATE=Running\r\n"});
            return inner(script);
        });
    }
    std::vector<std::string> in(const fs::path& q) const {
        std::vector<std::string> names;
        // A quarantine that was removed and one that is empty both give an empty list; a test that
        // cares about the difference checks the folder itself.
        if (fs::exists(q))
            for (const auto& e : fs::directory_iterator(q)) names.push_back(path_u8(e.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The spooler drops the jobs of a printer that is gone: they stay in the quarantine, the
// undo says where and how to get them back, and once the printer is back they come back.
TEST_F(KeptJobs, JobsOfARemovedPrinterStayKeptUntilThePrinterIsBack) {
    // Two jobs on two printers, of which just EPSON exists in the first half, so one undo has to
    // return one job and hold the other.
    const fs::path q = keep({{3, "EPSON", "報價單.pdf"}, {4, "Brother", "合約.docx"}});
    printers_are({"EPSON"});
    const std::size_t scripts_before = sys.scripts().size();
    EXPECT_FALSE(undo()) << "not everything is back";
    // Exactly one more script than before: reading the printers in a run of their own would make
    // it two.
    EXPECT_EQ(sys.scripts().size(), scripts_before + 1) << "the printers are read by the stop-and-start run";
    // The split is by job: both files of the EPSON job are in the spool and both of the Brother
    // job are in the quarantine.
    EXPECT_EQ(in_spool(), (std::vector<std::string>{"00003.SHD", "00003.SPL"}));
    EXPECT_EQ(in(q), (std::vector<std::string>{"00004.SHD", "00004.SPL"}));
    const std::string said = join(log.lines, "\n");
    EXPECT_TRUE(contains(said, "⚠ 這些文件的印表機已經不在這台電腦上，先留在 " + path_u8(q) +
                                   "：「合約.docx」（Brother）。把印表機加回來後，再按一次「還原上一次的修改」就會放回佇列"))
        << said;
    EXPECT_TRUE(latest_backup(dir / "backups").path) << "still pending, for the undo after the printer is back";

    // The second undo finds the same backup with just the Brother job left in its quarantine. It
    // must finish that one without stumbling over the EPSON files already in the queue.
    printers_are({"EPSON", "Brother"});
    log.lines.clear();
    EXPECT_TRUE(undo()) << join(log.lines, "\n");
    EXPECT_EQ(in_spool(), (std::vector<std::string>{"00003.SHD", "00003.SPL", "00004.SHD", "00004.SPL"}));
    EXPECT_FALSE(fs::exists(q)) << "the copy goes once the jobs are in a queue that exists";
    // With the last job back the backup is used up, so a further undo would not find it.
    EXPECT_FALSE(latest_backup(dir / "backups").path);
}

// Kept files are copied back and go from the quarantine only once the spooler runs with
// them; where that cannot be known, the copy stays.
TEST_F(KeptJobs, KeptFilesGoOnlyOnceTheJobsAreBackInARunningSpooler) {
    struct Case {
        const char* what;
        bool record;             // the backup lists its jobs and their printers
        bool readable_printers;  // the snapshot reads the printers
        bool starts;             // the spooler starts again after the copy
        std::vector<std::string> spool_after;
        std::vector<std::string> kept_after;
        bool ok;
    };
    const std::vector<std::string> both = {"00003.SHD", "00003.SPL"};
    // The copy goes in the first row alone, where the printer is known to exist and the spooler
    // runs again. Without recorded jobs the printers cannot be checked, so the files go back, the
    // copy stays and the undo still counts as done. Unreadable printers stop it before a file is
    // copied.
    const std::vector<Case> cases = {
        {"recorded, printer there", true, true, true, both, {}, true},
        {"older backup without its jobs: copy kept", false, false, true, both, both, true},
        {"printers cannot be read: nothing moves", true, false, true, {}, both, false},
        {"spooler does not start: copy kept", true, true, false, both, both, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs its own backup to be the latest one, and a spool without the files of the
        // row before.
        fs::remove_all(dir / "backups");
        for (const auto& e : fs::directory_iterator(spool)) fs::remove(e.path());
        const fs::path q = keep({{3, "EPSON", "a.pdf"}}, c.record);
        printers_are({"EPSON"});
        auto inner = healthy_pc();
        // Shared between calls of the answer function, since the status asked after the stop
        // depends on whether the stop has happened.
        auto stopped = std::make_shared<bool>(false);  // by the undo's stop, for good when it does not start
        sys.answer_ps([&, inner, stopped](const std::string& script) -> RunResult {
            // A spooler that does not start must refuse the separate start script as well, or a
            // second attempt by the undo would succeed.
            if (!c.starts && starts_with(script, "Start-Service Spooler")) return {0, "STATE=Stopped\r\n"};
            if (!c.starts && *stopped && script == SPOOLER_STATUS_PS) return {0, "Stopped\r\n"};
            if (testing::is_stop_start_script(script)) {  // the undo's one stop-and-start run
                *stopped = !c.starts;
                // An absent list makes the stop's report carry the registry error in place of
                // printer names.
                const std::optional<std::vector<std::string>> printers =
                    c.readable_printers ? std::optional<std::vector<std::string>>(std::vector<std::string>{"EPSON"})
                                        : std::nullopt;
                // The report of the stop and the result of the start are given apart: the undo
                // acts on the first while the spooler is stopped and judges the second once the
                // files are in place.
                return testing::answer_stop_start(
                    script,
                    names_printers(script) ? stop_report(printers) : "STATE=Stopped\r\nFINAL=Stopped\r\n",
                    {0, c.starts ? "STATE=Running\r\n" : "STATE=Stopped\r\n"});
            }
            return inner(script);
        });
        log.lines.clear();
        EXPECT_EQ(undo(), c.ok) << join(log.lines, "\n");
        EXPECT_EQ(in_spool(), c.spool_after);
        // Read together with the spool check above, this shows where the files are after each
        // ending: in the spool, in the quarantine, or in both.
        EXPECT_EQ(in(q), c.kept_after);
    }
}

// The state and the printers come from the stop-and-start run's own report. Where the run
// cannot report them, they are read here in runs of their own (the printers from the
// registry, which answers while the spooler is stopped); a spooler the run saw running
// again gets nothing at all.
TEST_F(KeptJobs, WhatTheRunDidNotSeeIsReadAndASpoolerRunningAgainGetsNoFile) {
    struct Case {
        const char* what;
        bool reported;          // the run wrote its stop's report
        bool back;              // ... and then saw the spooler running again
        bool readable_printers; // the registry read of its own answers
        std::vector<std::string> spool_after;
        bool ok;
    };
    const std::vector<std::string> both = {"00003.SHD", "00003.SPL"};
    // The first two rows differ in whether the separate registry read answers, and the files
    // follow that answer. In the third row the printers are known, yet the spooler running again
    // is enough to keep the files out.
    const std::vector<Case> cases = {
        {"no report: printers read apart", false, false, true, both, true},
        {"no report, printers unreadable: nothing moves", false, false, false, {}, false},
        {"the service manager started it again: nothing moves", true, true, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "backups");
        for (const auto& e : fs::directory_iterator(spool)) fs::remove(e.path());
        const fs::path q = keep({{3, "EPSON", "a.pdf"}});
        auto inner = healthy_pc();
        sys.answer_ps([&, inner](const std::string& script) -> RunResult {
            if (testing::is_stop_start_script(script)) {
                // The answer is returned directly, without the helper that plays the stop's
                // report, so the undo has to find out the state and the printers by itself.
                if (!c.reported) return {0, stop_report(std::vector<std::string>{"EPSON"}) + "STATE=Running\r\n"};
                // A file beside the stop's report, with .back added to its name, is the mark that
                // the spooler was seen running again. It has to exist before the run is answered.
                if (c.back) std::ofstream(sys.backup_dir() / (std::string(STOPPED_FILE) + ".back")) << "back";
                return testing::answer_stop_start(script, stop_report(std::vector<std::string>{"EPSON"}),
                                                  {0, "STATE=Running\r\n"});
            }
            // The separate status read says Stopped, so in the rows without a report it is the
            // printers that decide.
            if (script == SPOOLER_STATUS_PS) return {0, "Stopped\r\n"};
            // This start of the script is the registry read that runs by itself. It fails through
            // an error line and still exits with 0, so the exit code alone does not show the
            // failure.
            if (starts_with(script, "$lines = @()"))
                return c.readable_printers ? RunResult{0, "PRINTER=EPSON\r\n"}
                                           : RunResult{0, "PRINTERS_ERR=Requested registry access is not allowed.\r\n"};
            return inner(script);
        });
        log.lines.clear();
        EXPECT_EQ(undo(), c.ok) << join(log.lines, "\n");
        EXPECT_EQ(in_spool(), c.spool_after);
        // The files are in exactly one of two places: gone from the quarantine after a good undo,
        // or both still there.
        EXPECT_EQ(in(q), c.ok ? std::vector<std::string>{} : both) << "nothing is lost";
    }
}

// An undo never says the files were pruned when they were never kept.
TEST_F(KeptJobs, AnEmptyQuarantineIsNotCalledPruned) {
    // No jobs, but the quarantine folder is created all the same. An existing empty folder has to
    // be told apart from a deleted one, which gets another message.
    const fs::path q = keep({});
    log.lines.clear();
    EXPECT_TRUE(undo());
    EXPECT_EQ(log.lines.front(), "dim|" + IDSP + "－ 清掉的列印工作沒有收進備份（" + path_u8(q) + " 是空的），沒有東西可以放回");
}

TEST_F(Repairs, ASpoolerTheCheckSawHangGetsOnlyTheShortStopAttempt) {
    struct Case {
        const char* why;
        std::optional<Spooler> spooler;
        std::string read_err, printer_err;
        ReadFailure read_fail;
        int polls;
    };
    // The short wait is for a spooler that shows signs of hanging: stuck while stopping, a
    // snapshot that timed out or came back empty, or printer reads that failed in RPC. A refused
    // read and a PowerShell that never started say nothing about the spooler and keep the full
    // wait.
    const std::vector<Case> cases = {
        {"running and answering", Spooler{"Running", "Automatic"}, "", "", ReadFailure::none, STOP_POLLS},
        {"stuck stopping", Spooler{"StopPending", "Automatic"}, "", "", ReadFailure::none, HUNG_STOP_POLLS},
        {"snapshot timed out", std::nullopt, "逾時（超過 90 秒沒有回應）", "逾時（超過 90 秒沒有回應）",
         ReadFailure::timed_out, HUNG_STOP_POLLS},
        {"snapshot came back empty", std::nullopt, "x", "x", ReadFailure::no_answer, HUNG_STOP_POLLS},
        {"printer reads fail over RPC", Spooler{"Running", "Automatic"}, "", "The remote procedure call failed.",
         ReadFailure::none, HUNG_STOP_POLLS},
        // A message in another language still carries the HRESULT: the server unavailable, and
        // the call that failed before it ran on the server (RPC_S_CALL_FAILED_DNE).
        {"printer reads fail, server unavailable", Spooler{"Running", "Automatic"}, "",
         "Der RPC-Server ist nicht verfügbar. (Ausnahme von HRESULT: 0x800706BA)", ReadFailure::none, HUNG_STOP_POLLS},
        {"printer reads fail, call did not execute", Spooler{"Running", "Automatic"}, "",
         "Der Remoteprozeduraufruf ist fehlgeschlagen und wurde nicht ausgeführt. (Ausnahme von HRESULT: 0x800706BF)",
         ReadFailure::none, HUNG_STOP_POLLS},
        {"printer reads refused", Spooler{"Running", "Automatic"}, "",
         "Zugriff verweigert (Ausnahme von HRESULT: 0x80070005)", ReadFailure::none, STOP_POLLS},
        // Nothing says the spooler hangs when PowerShell itself could not run.
        {"PowerShell could not start", std::nullopt, "執行 PowerShell 失敗：找不到檔案", "執行 PowerShell 失敗：找不到檔案",
         ReadFailure::not_started, STOP_POLLS},
    };
    for (const Case& c : cases) {
        for (RepairId key : {RepairId::clear_queue, RepairId::restart_spooler}) {
            // A new fake system for each run, so its first script is the stop this run sent.
            FakeSystem local{healthy_pc()};
            facts.spooler = c.spooler;
            facts.read_err = c.read_err;
            facts.printer_err = c.printer_err;
            facts.read_fail = c.read_fail;
            facts.spool_dir = path_u8(dir / "spool");
            run_on(local, {key});
            ASSERT_FALSE(local.scripts().empty());
            // Clearing uses the combined run, which also takes the paths of its two signal files
            // in the backup folder. A restart uses the plain stop. The number of polls must be the
            // same in both.
            const std::string want =
                key == RepairId::clear_queue
                    ? stop_start_spooler_script(c.polls, path_u8(local.backup_dir() / STOPPED_FILE),
                                                path_u8(local.backup_dir() / GO_FILE))
                    : stop_spooler_script(c.polls);
            EXPECT_EQ(local.scripts().front(), want) << c.why << ", " << to_string(key);
        }
    }
}

// A folder that cannot be listed is a failed clear, never "cleared 0".
TEST_F(Repairs, ClearQueueOnAnUnlistableFolderFailsAndStillStartsTheSpooler) {
    facts.spool_dir = path_u8(dir / "missing");
    Backup backup(dir / "b", Clock::now);
    // The step is called directly so that its own outcome can be checked; the log then has no
    // title line and starts with the stop.
    RepairContext ctx{sys, facts, backup, ""};
    EXPECT_FALSE(_r_clear_queue(ctx, log.fn()).ok());
    ASSERT_GE(log.lines.size(), 4u) << join(log.lines, "\n");
    EXPECT_TRUE(starts_with(log.lines[2], "err|" + IDSP + "✘ 讀不到 " + facts.spool_dir + "（")) << log.lines[2];
    EXPECT_TRUE(log.lines[2].ends_with("），佇列沒有清")) << log.lines[2];
    // The failed listing comes after the stop, so the step must still start the service again, or
    // the PC would be left unable to print.
    EXPECT_EQ(log.lines[3], "ok|" + IDSP + "✔ 列印服務已啟動");
    for (const std::string& line : log.lines) EXPECT_FALSE(contains(line, "清掉")) << line;
}

TEST_F(Repairs, ClearQueueWithFilesThatCannotBeDeletedWarnsAndFails) {
    fs::path spool = dir / "spool";
    fs::create_directories(spool);
    std::ofstream(spool / "00001.SPL") << "x";
    std::ofstream(spool / "00001.SHD") << "x";
    facts.spool_dir = path_u8(spool);
    // One file goes away between the listing and the move: it cannot be moved. (The free
    // space is asked before the spooler stops, and again once it has.)
    int asked = 0;
    // The free-space question serves as a hook into the middle of the clear: its second call falls
    // between the listing and the move.
    System vanish = sys;
    vanish.free_space = [&](const fs::path&) {
        if (++asked == 2) fs::remove(spool / "00001.SHD");
        // An empty answer means that the free space is unknown, which does not stop the clear.
        return std::optional<std::uintmax_t>();
    };
    Backup backup(dir / "b", Clock::now);
    RepairContext ctx{vanish, facts, backup, ""};
    bool ok = _r_clear_queue(ctx, log.fn()).ok();
    EXPECT_FALSE(ok) << join(log.lines, "\n");
    // One of the two listed files was moved and one was gone, so both numbers are 1. The facts
    // hold no jobs, so the line counts files and not documents.
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(),
                        "warn|" + IDSP + "⚠ 佇列讀不到，分不出是哪些文件：清掉暫存資料夾裡的 1 個列印檔（1 個列印檔刪不掉）"),
              log.lines.end())
        << join(log.lines, "\n");
    // The advice to print again belongs to a complete clear. Here the advice to restart the PC and
    // clear again takes its place.
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "dim|" + IDSP + "（清掉的文件要重新按列印）"), 0)
        << "not everything was cleared";
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(),
                        "dim|" + IDSP +
                            "（有 1 個列印檔刪不掉，佇列可能還沒清乾淨；重新開機後再按一次「清除卡住的列印工作」）"),
              log.lines.end());
}

TEST_F(Repairs, SpoolerAutoSavesTheFormerStartTypeAndStarts) {
    struct Case {
        std::optional<Spooler> spooler;
        std::string saved_start;
        std::string shown;
    };
    // When the former start type is unknown, Automatic is saved, so an undo has a valid value to
    // set, while the log shows a question mark and does not claim to know it.
    const std::vector<Case> cases = {
        {Spooler{"Stopped", "Disabled"}, "Disabled", "停用"},
        {Spooler{"", ""}, "Automatic", "?"},
        {std::nullopt, "Automatic", "?"},
    };
    int run_no = 0;
    for (const Case& c : cases) {
        LogLines lines;
        facts.spooler = c.spooler;
        // A folder for each case keeps the backups apart, so each one has exactly one item.
        Backup b(dir / std::to_string(++run_no), Clock::now);
        RepairContext ctx{sys, facts, b, ""};
        EXPECT_TRUE(_r_spooler_auto(ctx, lines.fn()).ok());
        ASSERT_EQ(b.items.size(), 1u);
        EXPECT_EQ(b.items[0].data, (ordered_json{{"start", c.saved_start}}));
        EXPECT_EQ(lines.lines.front(), "ok|" + IDSP + "✔ 列印服務改成「自動」啟動（原本：" + c.shown + "）");
        EXPECT_EQ(lines.lines.back(), "ok|" + IDSP + "✔ 列印服務已啟動");
    }
    std::vector<std::string> scripts = sys.scripts();
    // Changing the start type and starting go out as a single script; two scripts in place of it
    // would not match this text.
    EXPECT_NE(std::find(scripts.begin(), scripts.end(),
                        set_start_type_and_start_script("Automatic", {})),
              scripts.end())
        << "the start type and the start in one run";
}

TEST_F(Repairs, SpoolerAutoThatCannotSetTheStartTypeDoesNotStart) {
    sys.answer_ps([this](const std::string& s) {
        // 170 characters come back and the log keeps the last 150, so the leading letters
        // disappear and show where the text was cut.
        return starts_with(s, "Set-Service") ? RunResult{1, std::string(20, 'a') + std::string(150, 'b')}
                                             : healthy(s);
    });
    facts.spooler = Spooler{"Stopped", "Disabled"};
    Backup b(dir, Clock::now);
    RepairContext ctx{sys, facts, b, ""};
    EXPECT_FALSE(_r_spooler_auto(ctx, log.fn()).ok());
    EXPECT_EQ(log.lines,
              std::vector<std::string>{"err|" + IDSP + "✘ 改不了啟動方式：" + std::string(150, 'b')});
    // One script means that the start was not attempted after the refused change.
    EXPECT_EQ(sys.scripts().size(), 1u);
}

TEST_F(Repairs, ResumeWithoutTargetActsOnPausedOrOfflinePhysicalPrinters) {
    // A has nothing to resume and the PDF printer is virtual, so B and C remain: B by its status
    // text, C by its offline flag with an empty status.
    facts.printers = {printer("A", "Normal"), printer("B", "Paused, Offline"), pdf(), printer("C", "", true)};
    run({RepairId::resume_printer});
    // Both printers are set in one batch, so two printers cost one PowerShell run.
    EXPECT_EQ(sys.scripts(), (std::vector<std::string>{batch_script(
                                 {set_printer_state_script("B", false, false), set_printer_state_script("C", false, false)})}));
    std::vector<ordered_json> items = saved();
    ASSERT_EQ(items.size(), 2u);
    // The saved offline value is the printer's flag and not the word in its status. B shows
    // "Paused, Offline" but its flag is false, and false is what an undo will restore.
    EXPECT_EQ(items[0]["data"], (ordered_json{{"name", "B"}, {"paused", true}, {"offline", false}}));
    EXPECT_EQ(items[1]["data"], (ordered_json{{"name", "C"}, {"paused", false}, {"offline", true}}));
}

TEST_F(Repairs, ResumeWithNothingToDoStoresNothing) {
    facts.printers = {printer("A"), pdf()};
    // A name that matches no printer is handled like having nothing to resume; it does not fall
    // back to other printers.
    for (const std::string& target : {std::string(), std::string("Not there")}) {
        LogLines lines;
        Backup b(dir / "backups", Clock::now);
        RepairContext ctx{sys, facts, b, target};
        EXPECT_TRUE(_r_resume_printer(ctx, lines.fn()).ok());
        EXPECT_EQ(lines.lines,
                  std::vector<std::string>{"dim|" + IDSP + "沒有被暫停或設成離線使用的印表機，不用改"});
        // No path means that no file was made, and the folder check after the loop shows that not
        // even the folder was.
        EXPECT_FALSE(b.path);
    }
    EXPECT_FALSE(fs::exists(dir / "backups"));
    EXPECT_TRUE(sys.scripts().empty());
}

TEST_F(Repairs, ResumeOfASelectedPrinterActsWhateverItsState) {
    facts.printers = {printer("A"), pdf()};
    sys.answer_ps([this](const std::string& s) {
        // Just the script for the PDF printer is refused, so the same test shows one success and
        // one failure.
        return s == batch_script({set_printer_state_script("Microsoft Print to PDF", false, false)})
                   ? RunResult{1, "denied"}
                   : healthy(s);
    });
    run({RepairId::resume_printer}, "A");
    run({RepairId::resume_printer}, "Microsoft Print to PDF");
    // Each run logs its title and then one result, which puts the results at positions 1 and 3.
    EXPECT_EQ(log.lines[1], "ok|" + IDSP + "✔ A：恢復列印、取消離線使用");
    EXPECT_EQ(log.lines[3], "err|" + IDSP + "✘ Microsoft Print to PDF：恢復列印、取消離線使用（denied）");
    std::vector<ordered_json> items = saved();
    // Two items although the second change was refused: the old state is saved whether or not the
    // change then works.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["data"], (ordered_json{{"name", "A"}, {"paused", false}, {"offline", false}}));
}

TEST_F(Repairs, SetDefaultPicksTheNameAndSavesTheFormerDefault) {
    struct Case {
        const char* why;
        std::vector<Printer> printers;
        std::string device;
        std::int64_t legacy;
        std::string target;
        std::string chosen;
        std::string prev;
    };
    // In the last case the device value names another printer than the flag does, and the flag
    // wins: the saved former default is HP.
    Printer flagged = printer("HP");
    flagged.default_ = true;
    // The first case has neither a flag nor a device value, so an empty former default is saved.
    // The legacy mode is saved as it was read, -1 for absent included, because an undo has to
    // restore both.
    const std::vector<Case> cases = {
        {"only physical printer",
         {printer("EPSON L4160 Series"), pdf()},
         "",
         -1,
         "",
         "EPSON L4160 Series",
         ""},
        {"prev from the device value",
         {printer("EPSON L4160 Series"), pdf()},
         "EPSON L4160 Series,winspool,Ne00:",
         0,
         "",
         "EPSON L4160 Series",
         "EPSON L4160 Series"},
        {"prev from the flag", {printer("A"), flagged}, "Other,winspool,Ne01:", 1, "A", "A", "HP"},
    };
    for (const Case& c : cases) {
        facts.printers = c.printers;
        facts.device = c.device;
        facts.legacy_default = c.legacy;
        LogLines lines;
        // The case's text doubles as the folder name, which keeps the backups of the cases apart.
        Backup b(dir / c.why, Clock::now);
        RepairContext ctx{sys, facts, b, c.target};
        EXPECT_TRUE(_r_set_default(ctx, lines.fn()).ok()) << c.why;
        ASSERT_EQ(b.items.size(), 1u) << c.why;
        EXPECT_EQ(b.items[0].data,
                  (ordered_json{{"name", "default"}, {"prev", c.prev}, {"legacy", c.legacy}}))
            << c.why;
        EXPECT_EQ(sys.scripts().back(), set_default_printer_script(c.chosen, 1)) << c.why;
        EXPECT_EQ(lines.lines, std::vector<std::string>{"ok|" + IDSP + "✔ 預設印表機改成「" + c.chosen +
                                                        "」，並關掉「讓 Windows 管理我的預設印表機」"})
            << c.why;
    }
}

TEST_F(Repairs, SetDefaultWithoutAClearPrinterWarnsAndChangesNothing) {
    // No printer at all and two physical ones lead to the same refusal: the step picks for the
    // user only when exactly one physical printer exists.
    for (const auto& printers :
         {std::vector<Printer>{}, std::vector<Printer>{printer("A"), printer("B"), pdf()}}) {
        facts.printers = printers;
        LogLines lines;
        Backup b(dir / "b", Clock::now);
        RepairContext ctx{sys, facts, b, ""};
        EXPECT_FALSE(_r_set_default(ctx, lines.fn()).ok());
        EXPECT_EQ(lines.lines,
                  std::vector<std::string>{"warn|" + IDSP +
                                           "有好幾台印表機：請在清單選要用的那台，再按「設成預設印表機」"});
        EXPECT_TRUE(b.items.empty());
    }
    EXPECT_TRUE(sys.scripts().empty());
}

TEST_F(Repairs, SetDefaultRunAsAnotherAccountRefusesAndChangesNothing) {
    facts.printers = {printer("EPSON L4160 Series"), pdf()};
    // The default printer belongs to an account, so a change made as "admin" would not reach
    // "mei". An explicit target does not lift the refusal, and this is why the loop also tries
    // one.
    facts.run_as = RunAs{"PC\\admin", "PC\\mei"};
    for (const std::string target : {"", "EPSON L4160 Series"}) {
        LogLines lines;
        Backup b(dir / "b", Clock::now);
        RepairContext ctx{sys, facts, b, target};
        EXPECT_FALSE(_r_set_default(ctx, lines.fn()).ok());
        EXPECT_EQ(
            lines.lines,
            std::vector<std::string>{
                "err|" + IDSP +
                "✘ 沒有改預設印表機：程式是以「admin」的身分執行，改到的會是「admin」的，不是「mei」的。"
                "請用「mei」的帳號到 Windows 設定的「印表機與掃描器」選預設印表機"});
        EXPECT_TRUE(b.items.empty());
    }
    // Checked after both targets: the refusal comes before a script is sent.
    EXPECT_TRUE(sys.scripts().empty());
}

TEST_F(Repairs, TestPageGoesToTheTargetOrTheDefault) {
    // The default is the second in the list, so choosing the first printer would fail the test.
    Printer flagged = printer("HP");
    flagged.default_ = true;
    facts.printers = {printer("A"), flagged};
    run({RepairId::test_page});
    run({RepairId::test_page}, "A");
    EXPECT_EQ(sys.scripts(), (std::vector<std::string>{test_page_script("HP"), test_page_script("A")}));
    EXPECT_EQ(sys.ps_timeouts(), (std::vector<int>{60, 60}));
    EXPECT_EQ(log.lines[1], "ok|" + IDSP + "✔ 已送出測試頁到「HP」：印表機有印出來就代表電腦這邊正常");
    EXPECT_EQ(
        test_page_script("A"),
        "$w = Get-CimInstance Win32_Printer | Where-Object { $_.Name -eq 'A' } | Select-Object -First 1\n"
        "if(-not $w){ throw '找不到這台印表機' }\n"
        "'RV=' + (Invoke-CimMethod -InputObject $w -MethodName PrintTestPage -ErrorAction Stop).ReturnValue");
}

TEST_F(Repairs, TestPageFailureAndNoPrinter) {
    // One printer that is not the default: the test page still wants a choice, whereas setting the
    // default would take a sole printer by itself.
    facts.printers = {printer("A")};
    run({RepairId::test_page});
    EXPECT_EQ(log.lines[1], "warn|" + IDSP + "請先在清單選一台印表機");
    sys.answer_ps([](const std::string&) { return RunResult{0, "RV=5"}; });
    run({RepairId::test_page}, "A");
    // Position 3 is the result of the second run, after two lines from the first and the second
    // title.
    EXPECT_EQ(log.lines[3], "err|" + IDSP + "✘ 已送出測試頁到「A」失敗：RV=5");
}

TEST(RemoveScripts, NamesMatchExactlyNotAsPatterns) {
    // Remove-Printer reads its name as a wildcard pattern. Brackets, *, ? and backticks are
    // therefore escaped with a backtick when the script runs, or "HP* [2F]" could match other
    // printers. The quote is doubled earlier, when the script text is built.
    EXPECT_EQ(remove_printer_script("HP* [2F] O'Neil"),
              "Remove-Printer -Name ('HP* [2F] O''Neil' -replace '[\\[\\]*?`]', '`$0') -ErrorAction Stop");
    // The driver name appears twice under two rules: the comparison with -eq is exact and takes it
    // as it is, while the removal takes a pattern and needs the escaping.
    EXPECT_EQ(
        remove_driver_script("HP ‘Universal’"),
        "if(@(Get-Printer | Where-Object { $_.DriverName -eq 'HP ‘‘Universal’’' }).Count -eq 0){\n"
        "  Remove-PrinterDriver -Name ('HP ‘‘Universal’’' -replace '[\\[\\]*?`]', '`$0') -ErrorAction Stop; "
        "'DRV=removed' } else { 'DRV=inuse' }");
}

TEST_F(Repairs, RemovePrinterReportsTheDriverOutcomeAndAdvises) {
    const std::string advice =
        "warn|" + IDSP +
        "接下來：到印表機原廠網站下載最新的驅動程式重新安裝；USB 印表機請接主機背面的 USB 孔。";
    struct Case {
        const char* why;
        std::string driver_out;
        std::string driver_line;
    };
    // A driver that cannot be removed still counts as a good repair, since the printer itself is
    // gone. The third row returns 125 characters, of which the log keeps the last 120.
    const std::vector<Case> cases = {
        {"removed", "DRV=removed", "ok|" + IDSP + "✔ 驅動程式「Drv」也移除了"},
        {"in use", "DRV=inuse", "dim|" + IDSP + "驅動程式「Drv」還有別台在用，留著"},
        {"stuck", std::string(5, 'a') + std::string(120, 'z'),
         "warn|" + IDSP + "驅動程式沒移掉（可能要重新開機後才放得掉）：" + std::string(120, 'z')},
    };
    facts.printers = {printer("P", "Normal", false, "USB001", "Drv")};
    for (const Case& c : cases) {
        FakeSystem local([&](const std::string& s) {
            return starts_with(s, "if(@(Get-Printer") ? RunResult{0, c.driver_out} : RunResult{0, ""};
        });
        LogLines lines;
        Backup b(dir / "b", Clock::now);
        RepairContext ctx{local, facts, b, "P"};
        EXPECT_TRUE(_r_remove_printer(ctx, lines.fn()).ok()) << c.why;
        EXPECT_EQ(lines.lines,
                  (std::vector<std::string>{"ok|" + IDSP + "✔ 已移除「P」", c.driver_line, advice}))
            << c.why;
        // The order matters: a driver is in use as long as a printer has it, so the printer goes
        // first and the driver is looked at afterwards.
        EXPECT_EQ(local.scripts(),
                  (std::vector<std::string>{remove_printer_script("P"), remove_driver_script("Drv")}));
        EXPECT_EQ(local.ps_timeouts(), (std::vector<int>{60, 90}));
        // Nothing is saved, so an undo cannot bring a removed printer back.
        EXPECT_TRUE(b.items.empty());
    }
}

TEST_F(Repairs, RemovePrinterFailureOrNoTarget) {
    facts.printers = {printer("P")};
    run({RepairId::remove_printer});
    EXPECT_EQ(log.lines[1], "warn|" + IDSP + "請先在清單選要移除的那台印表機");
    // 203 characters are returned and the message keeps the last 200, which drops the three
    // leading letters.
    sys.answer_ps([](const std::string&) {
        return RunResult{1, std::string(3, 'x') + std::string(200, 'e')};
    });
    run({RepairId::remove_printer}, "P");
    EXPECT_EQ(log.lines.size(), 4u);  // no driver script, no advice after a failure
    EXPECT_EQ(log.lines[3], "err|" + IDSP + "✘ 移除失敗：" + std::string(200, 'e'));
    // A printer the snapshot does not know has no driver to look after.
    sys.answer_ps(healthy);
    // The removal is still tried for a name that the facts do not hold, and it is the last script
    // because no driver name is known.
    run({RepairId::remove_printer}, "Unknown");
    EXPECT_EQ(sys.scripts().back(), remove_printer_script("Unknown"));
}

TEST(Targets, TargetMatchesExactlyAndOtherwiseThePhysicalPrintersThatWant) {
    Facts f;
    // "A" and "a" are two printers here, which shows that a target is compared with its case.
    f.printers = {printer("A"), printer("a"), pdf(), printer("B", "Paused")};
    Backup b(fs::path("unused"), Clock::now);
    const System sys = real_system();  // never asked: the targets are read from the facts
    auto names = [&](const std::string& target, bool only_paused) {
        RepairContext ctx{sys, f, b, target};
        std::vector<std::string> out;
        for (const Printer& p :
             _targets(ctx, [&](const Printer& p) { return !only_paused || has_flag(p, "Paused"); }))
            out.push_back(p.name);
        return out;
    };
    EXPECT_EQ(names("a", true), std::vector<std::string>{"a"});
    EXPECT_EQ(names("Microsoft Print to PDF", true), std::vector<std::string>{"Microsoft Print to PDF"});
    EXPECT_EQ(names("", false), (std::vector<std::string>{"A", "a", "B"}));
    EXPECT_EQ(names("", true), std::vector<std::string>{"B"});
    // An unknown target gives an empty list and does not widen to all physical printers.
    EXPECT_TRUE(names("Z", false).empty());
}

// Each step's outcome reaches the run's result, in the order the steps ran, with the words
// of its own line and the raw text behind them.
TEST_F(Repairs, EachStepsOutcomeReachesTheRunsResult) {
    struct Case {
        const char* why;
        RepairId id;
        std::string target;
        RunResult answer;  // to every script but the spooler's
        OutcomeKind kind;
        std::string message;
        std::string detail;
    };
    // The detail holds the raw answer, and it is empty where no script was sent. Having nothing to
    // resume is a success, while a test page without a printer is a failure.
    const std::vector<Case> cases = {
        {"default refused", RepairId::set_default, "EPSON", {0, "RV=5"}, OutcomeKind::failed,
         "預設印表機改成「EPSON」，並關掉「讓 Windows 管理我的預設印表機」（RV=5）", "RV=5"},
        {"default set", RepairId::set_default, "EPSON", {0, "RV=0"}, OutcomeKind::done,
         "預設印表機改成「EPSON」，並關掉「讓 Windows 管理我的預設印表機」", "RV=0"},
        {"test page without a printer", RepairId::test_page, "", {0, "RV=0"}, OutcomeKind::failed,
         "請先在清單選一台印表機", ""},
        {"test page refused", RepairId::test_page, "EPSON", {0, "RV=5"}, OutcomeKind::failed,
         "已送出測試頁到「EPSON」失敗：RV=5", "RV=5"},
        {"removal refused", RepairId::remove_printer, "EPSON", {1, "Access denied"}, OutcomeKind::failed,
         "移除失敗：Access denied", "Access denied"},
        {"nothing paused", RepairId::resume_printer, "", {0, "RV=0"}, OutcomeKind::done,
         "沒有被暫停或設成離線使用的印表機，不用改", ""},
    };
    // Two physical printers and no default, so the row without a target cannot be settled by
    // picking a printer.
    facts.printers = {printer("EPSON"), printer("HP")};
    for (const Case& c : cases) {
        // The status query keeps its healthy answer, because the canned result of a row is not a
        // spooler state.
        sys.answer_ps([&](const std::string& script) { return script == SPOOLER_STATUS_PS ? healthy(script) : c.answer; });
        const RepairsOutcome ran = run_repairs(sys, find_repairs({c.id}), facts, log.fn(),
                                               std::make_shared<Backup>(dir / c.why, Clock::now), c.target);
        ASSERT_EQ(ran.steps.size(), 1u) << c.why;
        EXPECT_EQ(ran.steps[0].id, c.id) << c.why;
        EXPECT_EQ(ran.steps[0].outcome.kind, c.kind) << c.why;
        EXPECT_EQ(ran.steps[0].outcome.message, c.message) << c.why;
        EXPECT_EQ(ran.steps[0].outcome.detail, c.detail) << c.why;
        // A run is ok as long as no step in it failed.
        EXPECT_EQ(ran.ok(), c.kind != OutcomeKind::failed) << c.why;
    }
}

// One step that fails, one that throws and one that works: each has its own outcome, the
// thrown one with the exception's words, and the run as a whole is not ok.
TEST_F(Repairs, AFailedOrRaisingStepStaysInTheResultAndTheRunGoesOn) {
    // As before, a file blocks the backup folder. The first step fails earlier, on the choice
    // between two printers, so the second is the one that meets the blocked folder and throws.
    std::ofstream(dir / "blocker") << "x";
    facts.spooler = Spooler{"Stopped", "Disabled"};
    facts.printers = {printer("EPSON"), printer("HP")};
    const RepairsOutcome ran = run_repairs(
        sys, find_repairs({RepairId::set_default, RepairId::spooler_auto, RepairId::restart_spooler}), facts,
        log.fn(), std::make_shared<Backup>(dir / "blocker" / "backups", Clock::now));
    ASSERT_EQ(ran.steps.size(), 3u);
    EXPECT_EQ(ran.steps[0].id, RepairId::set_default);
    EXPECT_EQ(ran.steps[0].outcome.kind, OutcomeKind::failed);
    EXPECT_EQ(ran.steps[0].outcome.message, "有好幾台印表機：請在清單選要用的那台，再按「設成預設印表機」");
    EXPECT_EQ(ran.steps[1].id, RepairId::spooler_auto);
    EXPECT_EQ(ran.steps[1].outcome.kind, OutcomeKind::failed);
    EXPECT_TRUE(starts_with(ran.steps[1].outcome.message, "備份檔寫不進去（")) << ran.steps[1].outcome.message;
    // The log line and the outcome carry the same words, the log with its failure prefix in front.
    EXPECT_TRUE(std::find(log.lines.begin(), log.lines.end(), "err|" + IDSP + "失敗：" + ran.steps[1].outcome.message) !=
                log.lines.end());
    EXPECT_EQ(ran.steps[2].id, RepairId::restart_spooler);
    // The restart saves nothing, so the blocked folder does not touch it, and it shows that the
    // run went on after the exception.
    EXPECT_EQ(ran.steps[2].outcome.kind, OutcomeKind::done);
    EXPECT_FALSE(ran.ok());
    EXPECT_FALSE(ran.backup->saved());
}

}  // namespace
}  // namespace print_core
