/*
 * Exercises the backup documents and the undo that reads them, with a scratch folder per test, a
 * fake system and a clock that can be held still. A Backup collects items and writes a document,
 * latest_backup picks the one to undo, describe_undo words the question, and restore_latest hands
 * the items to an applier, usually one that records instead of acting. Many checks compare exact
 * file names, log lines in "tag|text" form and the wording shown to the person, so a change of
 * wording has to be made here too. The ApplyRestore tests check the step for a single item by the
 * script it runs.
 */
#include "print_core/undo/undo.h"
#include "print_core/undo/undo_testing.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "print_core/platform/env.h"
#include "print_core/platform/process.h"
#include "print_core/printers/settings.h"
#include "print_core/spooler/service.h"
#include "print_core/util/clock.h"
#include "print_core/util/log_indent.h"
#include "print_core/util/temp_dir.h"
#include "print_core/util/text.h"
#include "support/fake_system.h"

namespace print_core {
namespace {

using testing::FakeSystem;
using testing::LogLines;
namespace fs = std::filesystem;

// A local wall-clock moment, whatever the machine's time zone.
Clock::time_point local(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    // tm counts years from 1900 and months from 0.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // Lets mktime work out whether daylight saving applies on that date; a fixed 0 could shift the
    // moment by an hour in some zones.
    tm.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&tm));
}

// The expected "utc" text is computed from the moment itself, because the local time used in these
// tests is a different instant in each time zone.
std::string utc_text(Clock::time_point t) {
    std::time_t secs = Clock::to_time_t(t);
    char buf[32] = {};
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&secs));
    return buf;
}

std::string read_all(const fs::path& p) {
    // Binary mode keeps line ends as they are on disk, which the exact layout comparison relies
    // on.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The backups and whatever else is in the folder, without the tool's own sequence record.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != "sequence") names.push_back(path_u8(e.path().filename()));
    // directory_iterator gives no promised order, so the names are sorted to compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// Keys are inserted in the order the file is expected to show them; ordered_json keeps that order
// in its output.
ordered_json printer(const std::string& name, bool paused, bool offline) {
    ordered_json d;
    d["name"] = name;
    d["paused"] = paused;
    d["offline"] = offline;
    return d;
}

ordered_json default_item(const std::string& prev, int legacy) {
    ordered_json d;
    d["name"] = "default";
    d["prev"] = prev;
    d["legacy"] = legacy;
    return d;
}

// An applier that records every call and fails the kinds it is told to.
struct RecordingApplier {
    // Attempts in the order they came, including those that then fail or throw. An item without a
    // name, such as the spooler's, shows as "spooler:".
    std::vector<std::string> calls;  // "kind:name"
    std::vector<std::string> failing_kinds;
    std::vector<std::string> throwing_kinds;
    Applier fn() {
        // The callback holds this object's address, so the RecordingApplier must outlive it; the
        // lists can be changed between two restores and take effect at once.
        return [this](const std::string& kind, const ordered_json& data, const RestoreContext&) -> Outcome {
            std::string name =
                data.is_object() && data.contains("name") ? data["name"].get<std::string>() : "";
            // Recorded before the throw and the failure below, so a test can see that an item was
            // tried at all.
            calls.push_back(kind + ":" + name);
            if (std::find(throwing_kinds.begin(), throwing_kinds.end(), kind) != throwing_kinds.end())
                throw std::runtime_error("boom");
            bool fail = std::find(failing_kinds.begin(), failing_kinds.end(), kind) != failing_kinds.end();
            // Success and failure carry the same words; only the log tag and mark tell them apart,
            // hence lines such as an err with "printer done".
            return Outcome::done_if(!fail, kind + " done");
        };
    }
};

// Gives each test a new folder that is removed afterwards, and a clock that runs normally until a
// guard from fixed_clock holds it at a chosen moment.
class Backups : public ::testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir("corvelin-backup-"); }
    void TearDown() override { remove_tree(dir); }

    // Every clock reading gives `at` while the result lives.
    struct FixedClock {
        // Refers to the fixture's own counter, so the guard must not outlive the fixture. A count
        // rather than a flag lets guards overlap: the clock runs again only when the last one is
        // gone.
        int& fixed;
        ~FixedClock() { --fixed; }
    };
    // The increment yields the member itself, so the guard binds to the counter after raising it.
    // The guard is built directly in the caller's variable, so one call lowers the count once.
    FixedClock fixed_clock() { return FixedClock{++fixed}; }

    fs::path dir;
    int fixed = 0;
    // Looks at the counter and at the moment on each reading, so a test may move the moment
    // between two runs without making a new clock.
    std::function<Clock::time_point()> now = [this] { return fixed > 0 ? at : Clock::now(); };
    FakeSystem fake;
    // Tests read this moment back as the name 20240305_140709 and the time "2024-03-05 14:07:09".
    Clock::time_point at = local(2024, 3, 5, 14, 7, 9);
};

// Five adds leave four items, because a kind and name already saved are not saved again. The first
// entry holds the state from before any change, the only one worth returning to.
TEST_F(Backups, FirstItemOfEachIdentityWinsAndTheFileHoldsTheWholeDocument) {
    auto clock = fixed_clock();
    Backup b(dir / "new" / "deeper", now);  // missing parents are created
    b.add(print_core::BackupKind::spooler, {{"start", "Disabled"}});
    b.add(print_core::BackupKind::printer, printer("EPSON", true, false));
    b.add(print_core::BackupKind::printer, printer("EPSON", false, false));  // dropped: EPSON is already saved
    b.add(print_core::BackupKind::printer, printer("HP", false, true));
    b.add(print_core::BackupKind::default_printer, default_item("Microsoft Print to PDF", 0));
    ASSERT_TRUE(b.path);
    EXPECT_EQ(path_u8(b.path->filename()), "20240305_140709.json");
    EXPECT_EQ(b.items.size(), 4u);
    EXPECT_EQ(names_in(dir / "new" / "deeper"), std::vector<std::string>{"20240305_140709.json"});

    ordered_json doc = ordered_json::parse(read_all(*b.path));
    EXPECT_EQ(doc["time"], "2024-03-05 14:07:09");
    ASSERT_EQ(doc["items"].size(), 4u);
    EXPECT_EQ(doc["items"][1]["data"], printer("EPSON", true, false));
    // A zero must survive the round trip as a number, not vanish as if it were an absent value.
    EXPECT_EQ(doc["items"][3]["data"]["legacy"], 0);
}

// Compares the whole file as text, so key order, indentation, quote escaping and unescaped
// non-ASCII names are all pinned. The sequence number is 1 because this is the first backup in a
// new folder.
TEST_F(Backups, FileLayoutIsTwoSpaceJsonWithNamesAsThemselvesAndNoFinalNewline) {
    auto clock = fixed_clock();
    Backup b(dir, now);
    b.add(print_core::BackupKind::printer, printer("會議室 \"A\"", true, false));
    EXPECT_EQ(read_all(*b.path),
              "{\n"
              "  \"time\": \"2024-03-05 14:07:09\",\n"
              "  \"items\": [\n"
              "    {\n"
              "      \"kind\": \"printer\",\n"
              "      \"data\": {\n"
              "        \"name\": \"會議室 \\\"A\\\"\",\n"
              "        \"paused\": true,\n"
              "        \"offline\": false\n"
              "      }\n"
              "    }\n"
              "  ],\n"
              "  \"seq\": 1,\n"
              "  \"utc\": \"" + utc_text(at) + "\"\n"
              "}");
}

TEST_F(Backups, BackupWithoutItemsWritesNothing) {
    Backup b(dir, now);
    // The path stays unset until an item is added or a name is reserved, so a run that changes
    // nothing leaves no trace.
    EXPECT_FALSE(b.path);
    EXPECT_TRUE(names_in(dir).empty());
}

TEST_F(Backups, FolderThatCannotBeCreatedRaisesAndKeepsNothing) {
    // A regular file where a parent folder should be makes creation fail without relying on
    // permissions, which would not stop a privileged user.
    std::ofstream(dir / "file") << "x";
    Backup b(dir / "file" / "backups", now);
    EXPECT_THROW(b.add(print_core::BackupKind::spooler, {{"start", "Manual"}}), std::exception);
    // The item that could not be written must not stay in memory either, or the run would look as
    // if it had saved it.
    EXPECT_TRUE(b.items.empty());
}

// The held clock gives three runs the same base name. The first keeps it and the following ones
// get _2 and _3; the highest number must then count as the newest.
TEST_F(Backups, RunsInTheSameSecondGetNumberedNamesAndTheLaterIsNewest) {
    auto clock = fixed_clock();
    std::vector<std::string> names;
    for (int run = 0; run < 3; ++run) {
        Backup b(dir, now);
        b.add(print_core::BackupKind::spooler, {{"start", "Manual"}});
        names.push_back(path_u8(b.path->filename()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"20240305_140709.json", "20240305_140709_2.json",
                                               "20240305_140709_3.json"}));
    EXPECT_EQ(path_u8(latest_backup(dir).path->filename()), "20240305_140709_3.json");
}

TEST_F(Backups, RestoredNameIsNotReusedInTheSameSecond) {
    auto clock = fixed_clock();
    LogLines log;
    RecordingApplier applier;
    Backup first(dir, now);
    first.add(print_core::BackupKind::spooler, {{"start", "Manual"}});
    // Renames the first file to .restored, so its .json name is free again when the second run
    // picks one.
    ASSERT_TRUE(restore_latest(fake, log.fn(), dir, applier.fn()));
    Backup second(dir, now);
    second.add(print_core::BackupKind::spooler, {{"start", "Disabled"}});
    // Taking the plain name again would make this run's own rename collide with the first run's
    // .restored file.
    EXPECT_EQ(path_u8(second.path->filename()), "20240305_140709_2.json");
    ASSERT_TRUE(restore_latest(fake, log.fn(), dir, applier.fn()));
    EXPECT_EQ(names_in(dir),
              (std::vector<std::string>{"20240305_140709.restored", "20240305_140709_2.restored"}));
}

TEST_F(Backups, LatestBackupIgnoresTmpRestoredAndCapitalNames) {
    // The names are dated 2099, so if any of them were accepted it would win over the 2020 backup
    // written below. The capital variants show that the extension is matched by exact case.
    for (const char* name : {"20991231_235959.json.tmp", "20991231_235959.restored", "20991231_235959.JSON",
                             "20991231_235959.Json", "notes.txt"})
        std::ofstream(dir / name) << "{\"time\": \"x\", \"items\": []}";
    EXPECT_FALSE(latest_backup(dir).path);
    std::ofstream(dir / "20200101_000000.json") << "{\"time\": \"old\", \"items\": []}";
    LatestBackup got = latest_backup(dir);
    ASSERT_TRUE(got.path);
    EXPECT_EQ(path_u8(got.path->filename()), "20200101_000000.json");
    EXPECT_EQ((*got.content)["time"], "old");
}

TEST_F(Backups, LatestBackupOfMissingFolderIsNone) {
    // No folder at all is the normal state before the first change, so it is an empty result and
    // not an exception.
    LatestBackup got = latest_backup(dir / "missing");
    EXPECT_FALSE(got.path);
    EXPECT_FALSE(got.content);
}

TEST_F(Backups, RestoreGoesNewestFirstMarksTheFileAndThenThereIsNothingLeft) {
    auto clock = fixed_clock();
    Backup b(dir, now);
    b.add(print_core::BackupKind::spooler, {{"start", "Disabled"}});
    b.add(print_core::BackupKind::printer, printer("EPSON", true, false));
    b.add(print_core::BackupKind::printer, printer("EPSON", false, false));
    b.add(print_core::BackupKind::printer, printer("HP", false, true));
    b.add(print_core::BackupKind::default_printer, default_item("Microsoft Print to PDF", 0));

    LogLines log;
    RecordingApplier applier;
    EXPECT_TRUE(restore_latest(fake, log.fn(), dir, applier.fn()));
    // The reverse of the order in which the items were saved: the spooler went in first and comes
    // back last. The dropped duplicate gives no second call.
    EXPECT_EQ(applier.calls,
              (std::vector<std::string>{"default:default", "printer:HP", "printer:EPSON", "spooler:"}));
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"ok|" + IDSP + "✔ default done", "ok|" + IDSP + "✔ printer done",
                                        "ok|" + IDSP + "✔ printer done", "ok|" + IDSP + "✔ spooler done"}));
    // The rename is what takes the file out of the running: latest_backup then finds nothing, and
    // the next restore returns false with a warning and calls no applier.
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"20240305_140709.restored"});
    EXPECT_FALSE(latest_backup(dir).path);

    LogLines again;
    EXPECT_FALSE(restore_latest(fake, again.fn(), dir, applier.fn()));
    EXPECT_EQ(again.lines, std::vector<std::string>{"warn|沒有可以還原的修改（這台還沒用本程式改過設定）。"});
}

TEST_F(Backups, TheSavedEpsonStateIsTheOneBeforeTheFirstChange) {
    auto clock = fixed_clock();
    Backup b(dir, now);
    b.add(print_core::BackupKind::printer, printer("EPSON", true, false));
    b.add(print_core::BackupKind::printer, printer("EPSON", false, false));
    std::vector<ordered_json> seen;
    LogLines log;
    restore_latest(fake, log.fn(), dir,
                   [&](const std::string&, const ordered_json& data, const RestoreContext&) {
                       seen.push_back(data);
                       return Outcome::done();
                   });
    EXPECT_EQ(seen, std::vector<ordered_json>{printer("EPSON", true, false)});
}

TEST_F(Backups, TwoPendingFilesAreUndoneNewestFirst) {
    at = local(2024, 3, 5, 9, 0, 0);
    {
        // The guard lives only in this block, and the moment is moved outside it; each block
        // stands for a separate run of the tool.
        auto clock = fixed_clock();
        Backup older(dir, now);
        older.add(print_core::BackupKind::printer, printer("OLD", true, false));
    }
    at = local(2024, 3, 5, 10, 0, 0);
    {
        auto clock = fixed_clock();
        Backup newer(dir, now);
        newer.add(print_core::BackupKind::printer, printer("NEW", true, false));
    }
    LogLines log;
    RecordingApplier applier;
    // One call undoes one file. The first takes the 10:00 run and renames it, which leaves the
    // 09:00 run as the latest for the second.
    EXPECT_TRUE(restore_latest(fake, log.fn(), dir, applier.fn()));
    EXPECT_TRUE(restore_latest(fake, log.fn(), dir, applier.fn()));
    EXPECT_EQ(applier.calls, (std::vector<std::string>{"printer:NEW", "printer:OLD"}));
}

TEST_F(Backups, PartialFailureTriesEveryItemAndKeepsTheFilePending) {
    auto clock = fixed_clock();
    Backup b(dir, now);
    b.add(print_core::BackupKind::spooler, {{"start", "Manual"}});
    b.add(print_core::BackupKind::printer, printer("EPSON", true, false));
    b.add(print_core::BackupKind::default_printer, default_item("", -1));
    LogLines log;
    RecordingApplier applier;
    // Items run in reverse, so the throwing one comes first and the failing one second; the
    // spooler item after them shows that neither stops the loop.
    applier.failing_kinds = {"printer"};
    applier.throwing_kinds = {"default"};
    EXPECT_FALSE(restore_latest(fake, log.fn(), dir, applier.fn()));
    EXPECT_EQ(applier.calls, (std::vector<std::string>{"default:default", "printer:EPSON", "spooler:"}));
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"err|" + IDSP + "✘ 預設印表機 還原失敗：boom",
                                        "err|" + IDSP + "✘ printer done", "ok|" + IDSP + "✔ spooler done"}));
    // Still named .json, so the file stays pending as long as one item is not back.
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"20240305_140709.json"});
    // The next undo takes the same file and tries again what failed.
    applier.calls.clear();
    // The spooler item succeeded the first time and is not called again; the other two still fail,
    // so the result is false once more.
    EXPECT_FALSE(restore_latest(fake, log.fn(), dir, applier.fn()));
    EXPECT_EQ(applier.calls, (std::vector<std::string>{"default:default", "printer:EPSON"}));
}

TEST_F(Backups, BrokenNewestFileIsSetAsideAndTheNextOneRestored) {
    // In turn: cut off in the middle, empty, an array, an object without items, an item that is no
    // object, and an item whose kind is no string.
    const std::vector<std::string> broken = {"{\"time\": \"2024-", "", "[1, 2]", "{}",
                                             R"({"items": [1]})", R"({"items": [{"kind": 3}]})"};
    for (const std::string& text : broken) {
        // Starts every round from an empty folder, since the previous one left a .restored and a
        // .broken file behind.
        remove_tree(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "20200101_000000.json") << R"({"time": "fine", "items": [{"kind": "spooler", "data": {}}]})";
        std::ofstream(dir / "20240101_000000.json") << text;
        LatestBackup got = latest_backup(dir);
        ASSERT_TRUE(got.path) << text;
        EXPECT_EQ(path_u8(got.path->filename()), "20200101_000000.json") << text;
        // Still the .json path: latest_backup only reports a broken file, and the rename to
        // .broken is made by restore_latest below.
        EXPECT_EQ(got.broken, std::vector<fs::path>{dir / "20240101_000000.json"}) << text;
        LogLines log;
        RecordingApplier applier;
        EXPECT_TRUE(restore_latest(fake, log.fn(), dir, applier.fn())) << text;
        EXPECT_EQ(log.lines,
                  (std::vector<std::string>{
                      "warn|備份檔壞了，讀不出來：" + path_u8(dir / "20240101_000000.json") +
                          "（已改名成 20240101_000000.broken 放在一邊）",
                      "ok|" + IDSP + "✔ spooler done"}))
            << text;
        // Once renamed, the broken file no longer matches a backup's name, so a later undo does
        // not warn about it again.
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"20200101_000000.restored", "20240101_000000.broken"}))
            << text;
    }
}

// The newest change's file is broken: the question names it and that it cannot be undone,
// offers the older change only as that (with what it turns off again), and the broken
// run's kept documents stay findable.
TEST_F(Backups, TheUndoQuestionNamesABrokenNewestChange) {
    std::ofstream(dir / "20200101_000000.json")
        << R"({"time": "2020-01-01 00:00:00", "items": [{"kind": "printer", "data": {"name": "EPSON", "paused": true}}]})";
    std::ofstream(dir / "20240101_000000.json") << "{\"time\": \"2024-";
    // The shared stem ties this folder to the broken document. The document itself cannot be read,
    // so the name is the only way to tell where the kept files are.
    fs::create_directories(dir / "20240101_000000.queue");
    std::ofstream(dir / "20240101_000000.queue" / "00003.SPL") << "kept";
    const LatestBackup got = latest_backup(dir);
    ASSERT_TRUE(got.newer_broken);
    const std::string queue = path_u8(dir / "20240101_000000.queue");
    // Two parts: what cannot be undone and where its files are, then the older change on offer.
    // The last line warns that restoring paused = true stops that printer again.
    EXPECT_EQ(describe_undo(got), "最近一次的修改（20240101_000000.json）的備份檔壞了，沒辦法改回；它清掉的列印檔還在 " +
                                      queue +
                                      "。\n能改回的是更早的這一次：2020-01-01 00:00:00 修改的：印表機的暫停／離線狀態\n"
                                      "⚠️ 「EPSON」會再被暫停：送去的文件會停在佇列裡，印不出來。");
    LogLines log;
    RecordingApplier applier;
    EXPECT_TRUE(restore_latest(fake, log.fn(), dir, applier.fn()));
    EXPECT_EQ(log.lines.front(), "warn|備份檔壞了，讀不出來：" + path_u8(dir / "20240101_000000.json") +
                                     "（已改名成 20240101_000000.broken 放在一邊）；它清掉的列印檔還在 " + queue);
    // Setting the broken document aside must not move or delete the files kept beside it.
    EXPECT_TRUE(fs::exists(dir / "20240101_000000.queue" / "00003.SPL"));

    // An older broken file is no newer change.
    remove_tree(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "20100101_000000.json") << "{";
    std::ofstream(dir / "20200101_000000.json") << R"({"time": "t", "items": [{"kind": "spooler", "data": {}}]})";
    // The broken file is from 2010 and the good one from 2020, so the newest change can be undone
    // and the question need not mention the other.
    EXPECT_FALSE(latest_backup(dir).newer_broken);
}

TEST_F(Backups, OnlyTheToolsOwnBackupsCount) {
    // Not ours: other names, a folder of a backup's name, a note that parses.
    std::ofstream(dir / "zzz.json") << R"({"note": "mine"})";
    // The name would fit but for its ending: the suffix must be a number, and "_02" below fails
    // because the tool writes 2 without a leading zero.
    std::ofstream(dir / "20991231_235959_x.json") << R"({"time": "t", "items": []})";
    std::ofstream(dir / "20991231_235959_02.json") << R"({"time": "t", "items": []})";
    fs::create_directories(dir / "old.json");
    // A folder, although its name is exactly that of a backup.
    fs::create_directories(dir / "20991231_235958.json");
    EXPECT_FALSE(latest_backup(dir).path);
    LogLines log;
    RecordingApplier applier;
    EXPECT_FALSE(restore_latest(fake, log.fn(), dir, applier.fn()));
    EXPECT_TRUE(applier.calls.empty());
    // Foreign entries are left untouched; none is renamed to .broken, as a damaged backup would
    // be.
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"20991231_235958.json", "20991231_235959_02.json",
                                                      "20991231_235959_x.json", "old.json", "zzz.json"}));

    // A file far larger than any backup is not read; it is set aside like a broken one.
    {
        std::ofstream big(dir / "20991231_235957.json", std::ios::binary);
        // Well-formed JSON with the expected fields, so only its size can be the reason for
        // refusing it. The padding alone reaches the limit and the text around it goes past.
        big << R"({"time": "t", "items": [], "pad": ")" << std::string(MAX_BACKUP_BYTES, 'x') << "\"}";
    }
    LatestBackup got = latest_backup(dir);
    EXPECT_FALSE(got.path);
    EXPECT_EQ(got.broken, std::vector<fs::path>{dir / "20991231_235957.json"});

    // One of exactly the largest size is still a backup, read whole.
    const std::string head = R"({"time": "t", "items": [{"kind": "printer", "data": {}}], "pad": ")";
    {
        std::ofstream edge(dir / "20991231_235956.json", std::ios::binary);
        // The 2 stands for the closing quote and brace, so head, padding and ending add up to
        // exactly MAX_BACKUP_BYTES.
        edge << head << std::string(MAX_BACKUP_BYTES - head.size() - 2, 'x') << "\"}";
    }
    ASSERT_EQ(fs::file_size(dir / "20991231_235956.json"), MAX_BACKUP_BYTES);
    got = latest_backup(dir);
    ASSERT_TRUE(got.path && got.content);
    EXPECT_EQ(path_u8(got.path->filename()), "20991231_235956.json");
    // Checking the padding's length shows that nothing was cut off at the limit.
    EXPECT_EQ((*got.content)["pad"].get<std::string>().size(), MAX_BACKUP_BYTES - head.size() - 2);
}

TEST_F(Backups, NewestIsWhatTheToolWroteNotTheLargestName) {
    // The clock set back an hour (or a move to a time zone further west) between two runs:
    // the later run gets the smaller name and is still undone first.
    at = local(2024, 3, 5, 10, 0, 0);
    {
        auto clock = fixed_clock();
        Backup first(dir, now);
        first.add(print_core::BackupKind::printer, printer("FIRST", true, false));
    }
    at = local(2024, 3, 5, 9, 0, 0);
    {
        auto clock = fixed_clock();
        Backup second(dir, now);
        second.add(print_core::BackupKind::printer, printer("SECOND", true, false));
    }
    // A backup from before the sequence was kept is older than both.
    std::ofstream(dir / "20991231_000000.json")
        << R"({"time": "2099", "items": [{"kind": "printer", "data": {"name": "LEGACY"}}]})";
    LogLines log;
    RecordingApplier applier;
    // SECOND is named 090000 and FIRST 100000, yet the recorded sequence puts SECOND first. The
    // 2099 file has the largest name but no sequence number, so it comes last.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(restore_latest(fake, log.fn(), dir, applier.fn()));
    EXPECT_EQ(applier.calls, (std::vector<std::string>{"printer:SECOND", "printer:FIRST", "printer:LEGACY"}));
}

TEST_F(Backups, RestoredItemsAreMarkedSoARetryTriesOnlyWhatFailed) {
    auto clock = fixed_clock();
    Backup b(dir, now);
    b.add(print_core::BackupKind::spooler, {{"start", "Manual"}});
    b.add(print_core::BackupKind::printer, printer("EPSON", true, false));
    b.add(print_core::BackupKind::default_printer, default_item("", -1));
    LogLines log;
    RecordingApplier applier;
    applier.failing_kinds = {"printer"};
    EXPECT_FALSE(restore_latest(fake, log.fn(), dir, applier.fn()));
    ordered_json doc = ordered_json::parse(read_all(*b.path));
    // Success is written into the same document item by item; the failed printer at index 1 gets
    // no mark, which is how the next undo knows what is left.
    EXPECT_EQ(doc["items"][0]["restored"], true);
    EXPECT_FALSE(doc["items"][1].contains("restored"));
    EXPECT_EQ(doc["items"][2]["restored"], true);
    EXPECT_EQ(doc["items"][1]["data"], printer("EPSON", true, false)) << "the saved values stay as they were";

    applier.calls.clear();
    // The printer works this time. With the two marked items skipped, one call completes the file
    // and it is renamed.
    applier.failing_kinds.clear();
    EXPECT_TRUE(restore_latest(fake, log.fn(), dir, applier.fn()));
    EXPECT_EQ(applier.calls, std::vector<std::string>{"printer:EPSON"});
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"20240305_140709.restored"});
}

TEST_F(Backups, AnItemWhoseTargetIsGoneCountsAsDone) {
    auto clock = fixed_clock();
    Backup b(dir, now);
    b.add(print_core::BackupKind::printer, printer("REMOVED", true, false));
    b.add(print_core::BackupKind::default_printer, default_item("EPSON", 1));
    LogLines log;
    auto applier = [](const std::string& kind, const ordered_json&, const RestoreContext&) {
        // Gone passes Outcome::ok, so the file is completed as with done; only the log line
        // differs, a dim one with a dash in place of the tick.
        return kind == "printer" ? Outcome::gone("gone") : Outcome::done("back");
    };
    EXPECT_TRUE(restore_latest(fake, log.fn(), dir, applier));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"ok|" + IDSP + "✔ back", "dim|" + IDSP + "－ gone"}));
    // Had gone counted as a failure, the file would stay pending for a printer that may not come
    // back.
    EXPECT_FALSE(latest_backup(dir).path);
}

TEST_F(Backups, AFileThatCannotBeMarkedIsSaidPlainly) {
    auto clock = fixed_clock();
    Backup b(dir, now);
    b.add(print_core::BackupKind::spooler, {{"start", "Manual"}});
    // The file cannot be rewritten nor renamed (as in a read-only folder).
    fs::create_directories(dir / "20240305_140709.json.tmp");
    fs::create_directories(dir / "20240305_140709.restored" / "x");
    LogLines log;
    RecordingApplier applier;
    // Still true, because the settings themselves went back. Only the mark is missing, and the
    // second log line has to say that the next undo will repeat the same change.
    EXPECT_TRUE(restore_latest(fake, log.fn(), dir, applier.fn()));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_TRUE(starts_with(log.lines[1], "warn|" + IDSP + "⚠ 備份檔 " + path_u8(*b.path) + " 記不上「已還原」"))
        << log.lines[1];
    EXPECT_TRUE(contains(log.lines[1], "下次按「還原上一次的修改」會再改一次同樣的設定")) << log.lines[1];
}

TEST_F(Backups, AFolderThatCannotBeReadIsNotCalledEmpty) {
    // A regular file given as the backup folder: it exists but cannot be listed, unlike the
    // missing folder at the end, which gives no error.
    std::ofstream(dir / "file") << "x";
    LatestBackup got = latest_backup(dir / "file");
    EXPECT_FALSE(got.path);
    EXPECT_FALSE(got.error.empty());
    LogLines log;
    // No applier is passed; the unreadable folder ends the undo before there is an item to apply.
    EXPECT_FALSE(restore_latest(fake, log.fn(), dir / "file"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(starts_with(log.lines[0], "err|讀不到備份資料夾 " + path_u8(dir / "file") + "（")) << log.lines[0];
    EXPECT_TRUE(latest_backup(dir / "missing").error.empty()) << "no folder yet: simply no backups";
}

TEST_F(Backups, AFailedWriteSaysWhatAndWhereInPlainWords) {
    std::ofstream(dir / "file") << "x";
    Backup b(dir / "file" / "backups", now);
    // Written out instead of EXPECT_THROW because the text matters too: it must name the folder
    // and say that the step was not carried out.
    try {
        b.add(print_core::BackupKind::spooler, {{"start", "Manual"}});
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_TRUE(starts_with(e.what(), "備份檔寫不進去（" + path_u8(dir / "file" / "backups") + "："))
            << e.what();
        EXPECT_TRUE(contains(e.what(), "這一步沒有做")) << e.what();
    }
}

// Reserving the file's name says why it cannot, in the words add raises, and keeps no name;
// once reserved, the name holds for the run's items.
TEST_F(Backups, AReservedNameIsAnOutcomeAndHoldsForTheItems) {
    std::ofstream(dir / "file") << "x";
    Backup blocked(dir / "file" / "backups", now);
    // The same obstacle that makes add throw comes back here as a failed Outcome, with the
    // system's reason in detail.
    const Outcome refused = blocked.reserve_path();
    EXPECT_EQ(refused.kind, OutcomeKind::failed);
    EXPECT_TRUE(starts_with(refused.message, "備份檔寫不進去（" + path_u8(dir / "file" / "backups") + "："))
        << refused.message;
    EXPECT_FALSE(refused.detail.empty());
    // No path may remain after a refusal, since others take a set path to mean that a file name is
    // held.
    EXPECT_FALSE(blocked.path);

    auto clock = fixed_clock();
    Backup b(dir / "backups", now);
    ASSERT_TRUE(b.reserve_path().ok());
    ASSERT_TRUE(b.path);
    const fs::path reserved = *b.path;
    // Holding a name is not the same as having saved something: saved turns on the items, not on
    // the path.
    EXPECT_FALSE(b.saved());
    b.add(print_core::BackupKind::spooler, {{"start", "Manual"}});
    // The item goes to the name already held; picking a new one here would make the reserved path
    // wrong for whoever used it.
    EXPECT_EQ(b.path, reserved);
    EXPECT_TRUE(fs::exists(reserved));
}

TEST_F(Backups, TheUndoQuestionSaysWhatElseHappens) {
    auto clock = fixed_clock();
    Backup b(dir, now);
    // Disabled is chosen because putting it back has a consequence, which the question must spell
    // out in its second line.
    b.add(print_core::BackupKind::spooler, {{"start", "Disabled"}});
    std::string plain = "2024-03-05 14:07:09 修改的：列印服務的啟動方式";
    EXPECT_EQ(describe_undo(latest_backup(dir)),
              plain + "\n⚠️ 列印服務會再被停用：重新開機後這台電腦就不能列印了。");

    // A later run that saved nothing: the backup offered is older than it.
    at = local(2024, 3, 5, 15, 0, 0);
    // A second guard while the first is still alive; the new time comes from the line above, and
    // both guards only keep the clock held.
    auto later = fixed_clock();
    // Records a run by its titles without writing a backup, so the latest backup is now older than
    // the latest run.
    note_repair_run({"清除卡住的列印工作", "恢復列印"}, dir, now());
    LatestBackup latest = latest_backup(dir);
    ASSERT_TRUE(latest.later_run);
    EXPECT_TRUE(contains(describe_undo(latest),
                         "\n最近一次的修復「清除卡住的列印工作、恢復列印」（2024-03-05 15:00:00）沒有改到設定；"
                         "這次改回的是更早、2024-03-05 14:07:09 的修改。"))
        << describe_undo(latest);

    // A newer backup is newer than that run: nothing more to say.
    Backup newer(dir, now);
    // Saved after the noted run, so the notice about a later run disappears. Manual has no harmful
    // effect either, and the question shrinks to its first line.
    newer.add(print_core::BackupKind::spooler, {{"start", "Manual"}});
    EXPECT_FALSE(latest_backup(dir).later_run);
    EXPECT_EQ(describe_undo(latest_backup(dir)), "2024-03-05 15:00:00 修改的：列印服務的啟動方式");
}

// An undo of a clear says which documents go back in their queues and that they may stick
// again; a backup of the older shape (no job record) says nothing it cannot know.
TEST_F(Backups, TheUndoQuestionNamesTheDocumentsThatGoBack) {
    auto clock = fixed_clock();
    Backup b(dir, now);
    // Three jobs on two printers: the question names the first two and then gives the total of 3.
    // The total comes from the job list, not from "files", which is 6 here.
    b.add(print_core::BackupKind::spool, {{"name", "C:\\spool"},
                    {"folder", "C:\\spool"},
                    {"files", 6},
                    {"jobs",
                     {{{"id", 3}, {"printer", "EPSON L4160 Series"}, {"doc", "報價單.pdf"}, {"files", {"00003.SPL"}}},
                      {{"id", 4}, {"printer", "EPSON L4160 Series"}, {"doc", "合約.docx"}, {"files", {"00004.SPL"}}},
                      {{"id", 9}, {"printer", "Brother"}, {"doc", "名單.xlsx"}, {"files", {"00009.SPL"}}}}}});
    EXPECT_EQ(describe_undo(latest_backup(dir)),
              "2024-03-05 14:07:09 修改的：清掉的列印工作\n↩ 「報價單.pdf」（EPSON L4160 Series）、"
              "「合約.docx」（EPSON L4160 Series）等 3 份會放回佇列；它們當初是卡住才被清掉的，放回去可能又會卡住，"
              "印不出來時再按「清除卡住的列印工作」。");

    at = local(2024, 3, 5, 15, 0, 0);
    auto later = fixed_clock();
    Backup old_shape(dir, now);
    // Has a file count but no "jobs", so the question keeps to its first line instead of guessing
    // at documents.
    old_shape.add(print_core::BackupKind::spool, {{"name", "C:\\spool"}, {"folder", "C:\\spool"}, {"files", 2}});
    EXPECT_EQ(describe_undo(latest_backup(dir)), "2024-03-05 15:00:00 修改的：清掉的列印工作");
}

TEST_F(Backups, DescriptionNamesEachKindOnceInFirstOrder) {
    auto clock = fixed_clock();
    Backup b(dir, now);
    b.add(print_core::BackupKind::spooler, {{"start", "Disabled"}});
    b.add(print_core::BackupKind::printer, printer("EPSON", true, false));
    b.add(print_core::BackupKind::printer, printer("HP", false, true));
    b.add(print_core::BackupKind::default_printer, default_item("X", 1));
    // Four items but three labels: the two printers share one. The labels follow the order of
    // saving, the reverse of the order in which undo applies them.
    EXPECT_EQ(describe_backup(latest_backup(dir).content),
              "2024-03-05 14:07:09 修改的：列印服務的啟動方式、印表機的暫停／離線狀態、預設印表機");
    EXPECT_EQ(describe_backup(std::nullopt), "");
    EXPECT_EQ(describe_backup(ordered_json::object()), "");
    ordered_json odd = {{"items", {{{"kind", "mystery"}}}}};
    // A missing time shows as "?" and an unknown kind by its raw name, so even an odd document can
    // still be described.
    EXPECT_EQ(describe_backup(odd), "? 修改的：mystery");
}

// Runs the real step for one item against a fake system, and checks the first script sent, the
// result and the exact text for the person.
TEST(ApplyRestore, PutsEachKindBackWithItsText) {
    struct Case {
        const char* why;
        std::string kind;
        ordered_json data;
        RunResult answer;
        std::string want_script;
        bool ok;
        std::string text;
    };
    // Start types outside the accepted ones, the empty text included, fall back to Automatic. The
    // failing start type answers with 160 characters, of which the message keeps the last 150, so
    // the ten leading "a" are dropped. Missing default-printer fields count as an empty name and
    // -1, the same as in the case before it.
    const std::vector<Case> cases = {
        {"start type as saved",
         "spooler",
         {{"start", "Manual"}},
         {0, ""},
         "Set-Service Spooler -StartupType Manual -ErrorAction Stop",
         true,
         "列印服務的啟動方式改回「Manual」"},
        {"unknown start type",
         "spooler",
         {{"start", "Boot"}},
         {0, ""},
         "Set-Service Spooler -StartupType Automatic -ErrorAction Stop",
         true,
         "列印服務的啟動方式改回「Automatic」"},
        {"empty start type",
         "spooler",
         {{"start", ""}},
         {0, ""},
         "Set-Service Spooler -StartupType Automatic -ErrorAction Stop",
         true,
         "列印服務的啟動方式改回「Automatic」"},
        {"start type fails",
         "spooler",
         {{"start", "Disabled"}},
         {1, std::string(10, 'a') + std::string(150, 'b')},
         "Set-Service Spooler -StartupType Disabled -ErrorAction Stop",
         false,
         "列印服務的啟動方式改回「Disabled」失敗：" + std::string(150, 'b')},
        {"paused and offline",
         "printer",
         printer("HP", true, true),
         {0, "RV=0"},
         set_printer_state_script("HP", true, true),
         true,
         "「HP」改回暫停、離線使用"},
        {"neither",
         "printer",
         printer("HP", false, false),
         {0, "RV=0"},
         set_printer_state_script("HP", false, false),
         true,
         "「HP」改回原本的狀態"},
        {"printer fails",
         "printer",
         printer("HP", true, false),
         {1, "找不到這台印表機"},
         set_printer_state_script("HP", true, false),
         false,
         "「HP」改回暫停失敗：找不到這台印表機"},
        {"default with prev",
         "default",
         default_item("EPSON", 0),
         {0, "RV=0"},
         set_default_printer_script("EPSON", 0),
         true,
         "預設印表機改回「EPSON」"},
        {"no prev, value was absent",
         "default",
         default_item("", -1),
         {0, "RV=0"},
         set_default_printer_script("", -1),
         true,
         "預設印表機改回「（沒有）」"},
        {"missing fields",
         "default",
         {{"name", "default"}},
         {0, "RV=0"},
         set_default_printer_script("", -1),
         true,
         "預設印表機改回「（沒有）」"},
        {"default fails",
         "default",
         default_item("EPSON", 1),
         {1, "denied"},
         set_default_printer_script("EPSON", 1),
         false,
         "預設印表機改回「EPSON」失敗：denied"},
    };
    for (const Case& c : cases) {
        // The status query is answered apart from the change itself. "Stopped" matters for the
        // failing printer case: with a running spooler, its not-found answer would count as gone.
        FakeSystem sys([&](const std::string& script) {
            return script == SPOOLER_STATUS_PS ? RunResult{0, "Stopped"} : c.answer;
        });
        Outcome r = _apply_restore(c.kind, c.data, {sys});
        EXPECT_EQ(r.ok(), c.ok) << c.why;
        EXPECT_EQ(r.message, c.text) << c.why;
        // The change must be the first script; a status query may follow it, as it does when the
        // printer is not found.
        EXPECT_EQ(sys.scripts().front(), c.want_script) << c.why;
    }
}

// Every case gives the same not-found answer to the change; only the spooler's status differs, so
// that alone decides between gone and failed.
TEST(ApplyRestore, APrinterThatIsGoneCountsAsDoneOnlyWhenTheSpoolerAnswers) {
    struct Case {
        const char* why;
        std::string kind;
        ordered_json data;
        std::string status;
        bool gone;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"printer removed", "printer", printer("HP", true, false), "Running", true,
         "「HP」已經不在這台電腦上，沒有東西要改回"},
        {"former default removed", "default", default_item("HP", 0), "Running", true,
         "「HP」已經不在這台電腦上，沒有東西要改回"},
        // A stopped or hung spooler finds no printer either: that is a failure to retry.
        {"spooler stopped", "printer", printer("HP", true, false), "Stopped", false,
         "「HP」改回暫停失敗：找不到這台印表機"},
        {"spooler silent", "default", default_item("HP", 0), "", false, "預設印表機改回「HP」失敗：找不到這台印表機"},
    };
    for (const Case& c : cases) {
        // An empty status stands for a spooler that does not answer, and it is treated like a
        // stopped one.
        FakeSystem sys([&](const std::string& script) {
            return script == SPOOLER_STATUS_PS ? RunResult{0, c.status} : RunResult{1, "找不到這台印表機"};
        });
        Outcome r = _apply_restore(c.kind, c.data, {sys});
        EXPECT_EQ(r.ok(), c.gone) << c.why;
        // Tested apart from ok, which is also true for done: a vanished printer has to be reported
        // as gone, not as changed back.
        EXPECT_EQ(r.kind == OutcomeKind::gone, c.gone) << c.why;
        EXPECT_EQ(r.message, c.text) << c.why;
    }
}

TEST(ApplyRestore, UnknownKindFailsWithoutRunningAnything) {
    FakeSystem sys;
    Outcome r = _apply_restore("queue", {{"name", "x"}}, {sys});
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.message, "不認得的備份種類 queue");
    // An unknown kind is refused before any script is sent, so nothing on the system changes.
    EXPECT_TRUE(sys.scripts().empty());
}

TEST_F(Backups, UnknownKindInAFileKeepsItPending) {
    std::ofstream(dir / "20240101_000000.json")
        << R"({"time": "t", "items": [{"kind": "queue", "data": {}}]})";
    FakeSystem sys;
    LogLines log;
    // Without an applier argument restore_latest uses the real step, whose refusal must reach the
    // log.
    EXPECT_FALSE(restore_latest(sys, log.fn(), dir));
    EXPECT_EQ(log.lines, std::vector<std::string>{"err|" + IDSP + "✘ 不認得的備份種類 queue"});
    // The document is well formed, so it is neither set aside as broken nor marked as restored.
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"20240101_000000.json"});
}

TEST(BackupDir, TheRealSystemUsesAppDataElseTheProgramFolder) {
    // The environment belongs to the whole process, so the value is kept here and put back at the
    // end for the tests that follow.
    std::optional<std::string> saved = platform::get_env("APPDATA");
    platform::set_env("APPDATA", "/users/雅文/AppData/Roaming");
    // The non-ASCII user name checks that the variable is taken as UTF-8 on its way into a path.
    EXPECT_EQ(real_system().backup_dir, u8path("/users/雅文/AppData/Roaming") / "Corvelin" / "backups");
    // An empty value counts as unset; used as it stands, it would give a path relative to the
    // current folder.
    platform::set_env("APPDATA", "");
    fs::path program_folder = u8path(platform::executable_path()).parent_path();
    EXPECT_EQ(real_system().backup_dir, program_folder / "Corvelin" / "backups");
    platform::unset_env("APPDATA");
    EXPECT_EQ(real_system().backup_dir, program_folder / "Corvelin" / "backups");
    // Nothing to do when the variable was absent at the start, as it has just been unset.
    if (saved) platform::set_env("APPDATA", *saved);
}

}  // namespace
}  // namespace print_core
