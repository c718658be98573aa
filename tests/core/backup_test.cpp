#include "print_core/backup.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "print_core/clock.h"
#include "print_core/control.h"
#include "print_core/platform.h"
#include "print_core/self_check.h"
#include "print_core/text.h"
#include "support/fake_system.h"

namespace print_core {
namespace {

using testing::FakeSystem;
using testing::LogLines;
namespace fs = std::filesystem;

const std::string IDSP = "\u3000";

// A local wall-clock moment, whatever the machine's time zone.
Clock::time_point local(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 2024 and 3 are stored as 124 and 2.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // A negative value lets mktime work out whether daylight saving applies on that date. A fixed
    // 0 would move the moment by an hour wherever it does, and the local times the tests expect
    // would no longer match.
    tm.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&tm));
}

// Binary mode keeps line endings as they are on disk, which the byte-for-byte layout test depends
// on. A file that cannot be opened reads as an empty string, not as an error.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(path_u8(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

// ordered_json keeps keys in the order they are added, and the layout test compares the text, so
// name, paused and offline must stay in this sequence.
ordered_json printer(const std::string& name, bool paused, bool offline) {
    ordered_json d;
    d["name"] = name;
    d["paused"] = paused;
    d["offline"] = offline;
    return d;
}

// Tests pass an empty prev when there was no earlier default printer and -1 for a legacy value
// that was absent. A legacy of 0 is a real saved value and must survive as 0.
ordered_json default_item(const std::string& prev, int legacy) {
    ordered_json d;
    d["name"] = "default";
    d["prev"] = prev;
    d["legacy"] = legacy;
    return d;
}

// An applier that records every call and fails the kinds it is told to.
struct RecordingApplier {
    std::vector<std::string> calls;  // "kind:name"
    std::vector<std::string> failing_kinds;
    std::vector<std::string> throwing_kinds;
    Applier fn() {
        return [this](const std::string& kind, const ordered_json& data) -> ApplyResult {
            std::string name =
                data.is_object() && data.contains("name") ? data["name"].get<std::string>() : "";
            calls.push_back(kind + ":" + name);
            if (std::find(throwing_kinds.begin(), throwing_kinds.end(), kind) != throwing_kinds.end())
                throw std::runtime_error("boom");
            bool fail = std::find(failing_kinds.begin(), failing_kinds.end(), kind) != failing_kinds.end();
            return {!fail, kind + " done"};
        };
    }
};

class Backups : public ::testing::Test {
protected:
    void SetUp() override { dir = _make_temp_dir("corvelin-backup-"); }
    void TearDown() override { _remove_tree(dir); }

    // Every clock reading gives `at`.
    ScopedClock fixed_clock() {
        // The lambda reads `at` on each call instead of copying it, so a test can move time by
        // assigning `at` while the clock is in place. The returned object has to be kept in a
        // variable, or the replacement ends at once.
        return ScopedClock({}, [this] { return at; });
    }

    fs::path dir;
    // Local time, giving the file name 20240305_140709.json and the saved time "2024-03-05
    // 14:07:09" that many tests expect.
    Clock::time_point at = local(2024, 3, 5, 14, 7, 9);
};

// An item's identity is its kind together with its name. Five adds therefore leave four items,
// because the second EPSON is dropped, while HP is kept as a different printer of the same kind.
TEST_F(Backups, FirstItemOfEachIdentityWinsAndTheFileHoldsTheWholeDocument) {
    auto clock = fixed_clock();
    Backup b(dir / "new" / "deeper");  // missing parents are created
    b.add("spooler", {{"start", "Disabled"}});
    b.add("printer", printer("EPSON", true, false));
    b.add("printer", printer("EPSON", false, false));  // dropped: EPSON is already saved
    b.add("printer", printer("HP", false, true));
    b.add("default", default_item("Microsoft Print to PDF", 0));
    // path is empty until an add has written the file, so it is asserted before the lines below
    // dereference it.
    ASSERT_TRUE(b.path);
    EXPECT_EQ(path_u8(b.path->filename()), "20240305_140709.json");
    EXPECT_EQ(b.items.size(), 4u);
    EXPECT_EQ(names_in(dir / "new" / "deeper"), std::vector<std::string>{"20240305_140709.json"});

    ordered_json doc = ordered_json::parse(read_all(*b.path));
    EXPECT_EQ(doc["time"], "2024-03-05 14:07:09");
    ASSERT_EQ(doc["items"].size(), 4u);
    // Index 1 is the first EPSON entry, with paused true. Had the second add replaced it, an undo
    // would put back a state the run itself had made.
    EXPECT_EQ(doc["items"][1]["data"], printer("EPSON", true, false));
    EXPECT_EQ(doc["items"][3]["data"]["legacy"], 0);
}

TEST_F(Backups, FileLayoutIsTwoSpaceJsonWithNamesAsThemselvesAndNoFinalNewline) {
    auto clock = fixed_clock();
    Backup b(dir);
    b.add("printer", printer("會議室 \"A\"", true, false));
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
              "  ]\n"
              "}");
}

// Creating a Backup is free of effects that show in the folder. A run that changes no setting must
// not leave an empty file that a later undo would offer.
TEST_F(Backups, BackupWithoutItemsWritesNothing) {
    Backup b(dir);
    EXPECT_FALSE(b.path);
    EXPECT_TRUE(names_in(dir).empty());
}

TEST_F(Backups, FolderThatCannotBeCreatedRaisesAndKeepsNothing) {
    // A plain file where a parent folder is needed makes folder creation fail on any platform,
    // without depending on permissions or on who runs the test.
    std::ofstream(dir / "file") << "x";
    Backup b(dir / "file" / "backups");
    EXPECT_THROW(b.add("spooler", {{"start", "Manual"}}), std::exception);
    // The item is not kept in memory once its write has failed, so items does not claim something
    // the disk lacks.
    EXPECT_TRUE(b.items.empty());
}

// The fixed clock makes all three runs want the same name. The first gets it plain and the
// numbering starts at _2, so the third run's file ends in _3 and is the one to undo first.
TEST_F(Backups, RunsInTheSameSecondGetNumberedNamesAndTheLaterIsNewest) {
    auto clock = fixed_clock();
    std::vector<std::string> names;
    for (int run = 0; run < 3; ++run) {
        Backup b(dir);
        b.add("spooler", {{"start", "Manual"}});
        names.push_back(path_u8(b.path->filename()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"20240305_140709.json", "20240305_140709_2.json",
                                               "20240305_140709_3.json"}));
    EXPECT_EQ(path_u8(latest_backup(dir).path->filename()), "20240305_140709_3.json");
}

// After the first undo the .json name is free, but 20240305_140709.restored still holds its stem.
// Were the second run to take the plain name again, its own undo would need a .restored name that
// is already in use.
TEST_F(Backups, RestoredNameIsNotReusedInTheSameSecond) {
    auto clock = fixed_clock();
    LogLines log;
    RecordingApplier applier;
    Backup first(dir);
    first.add("spooler", {{"start", "Manual"}});
    ASSERT_TRUE(restore_latest(log.fn(), dir, applier.fn()));
    Backup second(dir);
    second.add("spooler", {{"start", "Disabled"}});
    EXPECT_EQ(path_u8(second.path->filename()), "20240305_140709_2.json");
    ASSERT_TRUE(restore_latest(log.fn(), dir, applier.fn()));
    EXPECT_EQ(names_in(dir),
              (std::vector<std::string>{"20240305_140709.restored", "20240305_140709_2.restored"}));
}

TEST_F(Backups, LatestBackupIgnoresTmpRestoredAndCapitalNames) {
    // These dates lie far ahead, so a name accepted by mistake would beat the 2020 backup added
    // below. Where the file system ignores case, the .JSON and .Json entries are one file, which
    // does not change the result.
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

// A missing folder is the ordinary state before the first change, so it gives neither a path nor
// content.
TEST_F(Backups, LatestBackupOfMissingFolderIsNone) {
    LatestBackup got = latest_backup(dir / "missing");
    EXPECT_FALSE(got.path);
    EXPECT_FALSE(got.content);
}

// Undo walks the items backwards, so the last setting changed is the first put back. The five adds
// keep four items, and those come back as default, HP, EPSON, spooler.
TEST_F(Backups, RestoreGoesNewestFirstMarksTheFileAndThenThereIsNothingLeft) {
    auto clock = fixed_clock();
    Backup b(dir);
    b.add("spooler", {{"start", "Disabled"}});
    b.add("printer", printer("EPSON", true, false));
    b.add("printer", printer("EPSON", false, false));
    b.add("printer", printer("HP", false, true));
    b.add("default", default_item("Microsoft Print to PDF", 0));

    LogLines log;
    RecordingApplier applier;
    EXPECT_TRUE(restore_latest(log.fn(), dir, applier.fn()));
    EXPECT_EQ(applier.calls,
              (std::vector<std::string>{"default:default", "printer:HP", "printer:EPSON", "spooler:"}));
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"ok|" + IDSP + "✔ default done", "ok|" + IDSP + "✔ printer done",
                                        "ok|" + IDSP + "✔ printer done", "ok|" + IDSP + "✔ spooler done"}));
    // Success is recorded by renaming the file. With no .json left, the second call below returns
    // false and logs a warning instead of applying the same values again.
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"20240305_140709.restored"});
    EXPECT_FALSE(latest_backup(dir).path);

    LogLines again;
    EXPECT_FALSE(restore_latest(again.fn(), dir, applier.fn()));
    EXPECT_EQ(again.lines, std::vector<std::string>{"warn|沒有可以還原的修改（這台還沒用本程式改過設定）。"});
}

TEST_F(Backups, TheSavedEpsonStateIsTheOneBeforeTheFirstChange) {
    auto clock = fixed_clock();
    Backup b(dir);
    b.add("printer", printer("EPSON", true, false));
    b.add("printer", printer("EPSON", false, false));
    std::vector<ordered_json> seen;
    LogLines log;
    restore_latest(log.fn(), dir, [&](const std::string&, const ordered_json& data) {
        seen.push_back(data);
        return ApplyResult{true, ""};
    });
    EXPECT_EQ(seen, std::vector<ordered_json>{printer("EPSON", true, false)});
}

TEST_F(Backups, TwoPendingFilesAreUndoneNewestFirst) {
    at = local(2024, 3, 5, 9, 0, 0);
    {
        // The clock is scoped to this block, so it is gone before the next block moves `at` an
        // hour later and installs another.
        auto clock = fixed_clock();
        Backup older(dir);
        older.add("printer", printer("OLD", true, false));
    }
    at = local(2024, 3, 5, 10, 0, 0);
    {
        auto clock = fixed_clock();
        Backup newer(dir);
        newer.add("printer", printer("NEW", true, false));
    }
    LogLines log;
    RecordingApplier applier;
    EXPECT_TRUE(restore_latest(log.fn(), dir, applier.fn()));
    // Each call undoes one file. The first renames NEW's backup, which leaves OLD's as the newest
    // still pending.
    EXPECT_TRUE(restore_latest(log.fn(), dir, applier.fn()));
    EXPECT_EQ(applier.calls, (std::vector<std::string>{"printer:NEW", "printer:OLD"}));
}

TEST_F(Backups, PartialFailureTriesEveryItemAndKeepsTheFilePending) {
    auto clock = fixed_clock();
    Backup b(dir);
    b.add("spooler", {{"start", "Manual"}});
    b.add("printer", printer("EPSON", true, false));
    b.add("default", default_item("", -1));
    LogLines log;
    RecordingApplier applier;
    applier.failing_kinds = {"printer"};
    applier.throwing_kinds = {"default"};
    EXPECT_FALSE(restore_latest(log.fn(), dir, applier.fn()));
    EXPECT_EQ(applier.calls, (std::vector<std::string>{"default:default", "printer:EPSON", "spooler:"}));
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"err|" + IDSP + "✘ 預設印表機 還原失敗：boom",
                                        "err|" + IDSP + "✘ printer done", "ok|" + IDSP + "✔ spooler done"}));
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"20240305_140709.json"});
    // The next undo takes the same file and tries all of it again.
    applier.calls.clear();
    EXPECT_FALSE(restore_latest(log.fn(), dir, applier.fn()));
    EXPECT_EQ(applier.calls.size(), 3u);
}

TEST_F(Backups, BrokenNewestFileIsReportedAndLeftAlone) {
    const std::vector<std::string> broken = {"{\"time\": \"2024-", "", "[1, 2]", "{}"};
    for (const std::string& text : broken) {
        _remove_tree(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "20200101_000000.json") << "{\"time\": \"fine\", \"items\": []}";
        std::ofstream(dir / "20240101_000000.json") << text;
        LatestBackup got = latest_backup(dir);
        ASSERT_TRUE(got.path) << text;
        EXPECT_EQ(path_u8(got.path->filename()), "20240101_000000.json") << text;
        LogLines log;
        RecordingApplier applier;
        EXPECT_FALSE(restore_latest(log.fn(), dir, applier.fn())) << text;
        EXPECT_EQ(log.lines, std::vector<std::string>{"err|備份檔壞了，讀不出來：" + path_u8(*got.path)})
            << text;
        EXPECT_TRUE(applier.calls.empty()) << text;
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"20200101_000000.json", "20240101_000000.json"}))
            << text;
    }
}

// EPSON and HP are two items of one kind and share a single label. Labels follow the order in
// which the kinds were first saved.
TEST_F(Backups, DescriptionNamesEachKindOnceInFirstOrder) {
    auto clock = fixed_clock();
    Backup b(dir);
    b.add("spooler", {{"start", "Disabled"}});
    b.add("printer", printer("EPSON", true, false));
    b.add("printer", printer("HP", false, true));
    b.add("default", default_item("X", 1));
    EXPECT_EQ(describe_backup(latest_backup(dir).content),
              "2024-03-05 14:07:09 修改的：列印服務的啟動方式、印表機的暫停／離線狀態、預設印表機");
    // No backup and a document without usable content both describe as an empty string, so callers
    // need no separate check.
    EXPECT_EQ(describe_backup(std::nullopt), "");
    EXPECT_EQ(describe_backup(ordered_json::object()), "");
    ordered_json odd = {{"items", {{{"kind", "mystery"}}}}};
    // A missing time shows as "?" and a kind without a label shows under its raw name, so an odd
    // file still gets a description.
    EXPECT_EQ(describe_backup(odd), "? 修改的：mystery");
}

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
        FakeSystem sys([&](const std::string&) { return c.answer; });
        ApplyResult r = _apply_restore(c.kind, c.data);
        EXPECT_EQ(r.ok, c.ok) << c.why;
        EXPECT_EQ(r.text, c.text) << c.why;
        EXPECT_EQ(sys.scripts(), std::vector<std::string>{c.want_script}) << c.why;
    }
}

// An unknown kind is refused before any script is run, so a file with unexpected content cannot
// change the system.
TEST(ApplyRestore, UnknownKindFailsWithoutRunningAnything) {
    FakeSystem sys;
    ApplyResult r = _apply_restore("queue", {{"name", "x"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "不認得的備份種類 queue");
    EXPECT_TRUE(sys.scripts().empty());
}

TEST_F(Backups, UnknownKindInAFileKeepsItPending) {
    std::ofstream(dir / "20240101_000000.json")
        << R"({"time": "t", "items": [{"kind": "queue", "data": {}}]})";
    FakeSystem sys;
    LogLines log;
    // Leaves out the applier argument, so the real restore step runs against the fake system. Its
    // failure keeps the .json name, and the change stays pending.
    EXPECT_FALSE(restore_latest(log.fn(), dir));
    EXPECT_EQ(log.lines, std::vector<std::string>{"err|" + IDSP + "✘ 不認得的備份種類 queue"});
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"20240101_000000.json"});
}

TEST(BackupDir, UsesAppDataElseTheProgramFolder) {
    // APPDATA belongs to the whole process, so its value is kept here and put back at the end. The
    // checks between are EXPECTs, which let the test go on to that last step after a failure.
    std::optional<std::string> saved = platform::get_env("APPDATA");
    platform::set_env("APPDATA", "/users/雅文/AppData/Roaming");
    EXPECT_EQ(backup_dir(), u8path("/users/雅文/AppData/Roaming") / "Corvelin" / "backups");
    // An empty value must act like an unset one. Used as it is, it would give a path relative to
    // whatever folder the program was started in.
    platform::set_env("APPDATA", "");
    fs::path program_folder = u8path(platform::executable_path()).parent_path();
    EXPECT_EQ(backup_dir(), program_folder / "Corvelin" / "backups");
    platform::unset_env("APPDATA");
    EXPECT_EQ(backup_dir(), program_folder / "Corvelin" / "backups");
    // If the variable was not set at the start, the unset above has already brought that state
    // back.
    if (saved) platform::set_env("APPDATA", *saved);
}

}  // namespace
}  // namespace print_core
