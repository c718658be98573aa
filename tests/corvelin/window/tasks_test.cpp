// Background tasks and the pump: checks, repair runs and the restore on a scripted core.
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include "app_fixture.h"
#include "corvelin/core/repair_texts.h"
#include "corvelin/window/app_testing.h"
#include "deck_ui/btn.h"
#include "deck_ui/logbox.h"
#include "deck_ui/palette.h"

using namespace corvelin;
namespace pc = print_core;
namespace ui = deck_ui;

namespace {

// Splits log text into lines and drops one empty piece at the end, so the closing line break does
// not count as a line: "a\nb\n" gives two. Empty lines further up stay in and still count.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out = pc::split_lines(text);
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// Finds the first log line whose text is exactly the given one and returns its text colour.
// Without a match the result is an invalid colour, which differs from the palette's, so a wrong
// line text fails the comparison too.
QColor colour_of_line(const CorvelinApp& a, const std::string& line) {
    for (QTextBlock b = AppTesting::log(a)->txt->document()->firstBlock(); b.isValid(); b = b.next()) {
        if (b.text().toStdString() != line) continue;
        QTextCursor c(b);
        // charFormat() describes the character before the cursor. One step to the right makes that
        // the first character of this line.
        c.movePosition(QTextCursor::Right);
        return c.charFormat().foreground().color();
    }
    return {};
}

}  // namespace

// The scripted core reports two progress texts, so the log has four lines: the start, the two
// texts and the verdict. Their colours differ by kind: gold for the start, faint for progress, the
// warning colour for a bad verdict.
TEST_F(AppTest, CheckLogsProgressInOrderThenTheVerdictLine) {
    progress_texts = {"讀取列印服務…", "探測網路印表機…"};
    next_facts = sample::base([](pc::Facts& f) { f.jobs = {sample::stuck_job()}; });
    CorvelinApp& a = make();
    a.check();
    a.check();  // a second press while busy does nothing
    ASSERT_TRUE(idle());
    // The second press must not be queued either: after everything has settled there is still just
    // one gathering.
    EXPECT_EQ(core.gathers, 1);
    const auto lines = lines_of(a.log_text());
    ASSERT_EQ(lines.size(), 4u) << a.log_text();
    EXPECT_EQ(lines[0], "── 開始檢查 ──");
    EXPECT_EQ(lines[1], "\u3000讀取列印服務…");
    EXPECT_EQ(lines[2], "\u3000探測網路印表機…");
    EXPECT_TRUE(pc::starts_with(lines[3], "⚠️ ")) << lines[3];
    EXPECT_EQ(colour_of_line(a, lines[0]), ui::qcolor(ui::GOLD));
    EXPECT_EQ(colour_of_line(a, lines[1]), ui::qcolor(ui::TEXT_FAINT));
    EXPECT_EQ(colour_of_line(a, lines[3]), ui::qcolor(ui::WARN));
    // The verdict line is the verdict on one line: each break became one blank.
    EXPECT_EQ(lines[3], "⚠️ " + pc::one_line(AppTesting::session(a).verdict));
    EXPECT_FALSE(pc::contains(lines[3], "\n"));
    EXPECT_EQ(AppTesting::session(a).checks.size(), 8u);
    EXPECT_FALSE(AppTesting::session(a).busy);
}

TEST_F(AppTest, AHealthyCheckLogsItsVerdictAsGood) {
    CorvelinApp& a = make();
    a.check();
    ASSERT_TRUE(idle());
    const auto lines = lines_of(a.log_text());
    EXPECT_TRUE(pc::starts_with(lines.back(), "✅ ")) << lines.back();
    EXPECT_EQ(colour_of_line(a, lines.back()), ui::qcolor(ui::GREEN));
}

// A check that fails must not leave old results on show. The window starts with a snapshot and a
// selection, and both have to be gone afterwards, with the rows set to skip and the list back to
// its first hint.
TEST_F(AppTest, AFailedGatheringSkipsEveryRowAndOpensNoDialogEvenForFix) {
    gather_error = "PowerShell 不見了";
    CorvelinApp& a = make();
    show_snapshot(sample::base());
    AppTesting::session(a).selected = "EPSON L4160 Series";
    // The snapshot has to be too old to plan from; otherwise fix() could use it and never reach
    // the gathering that fails.
    advance(FRESH_CHECK);
    a.fix();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(pc::contains(a.log_text(), "檢查時出錯：PowerShell 不見了\n"));
    for (const auto& c : AppTesting::session(a).checks) EXPECT_EQ(c.state, pc::CheckState::skip);
    EXPECT_EQ(a.verdict_text(), "檢查失敗，請看下面的訊息。");
    EXPECT_FALSE(AppTesting::session(a).facts.has_value());
    EXPECT_EQ(a.list_lines(), std::vector<std::string>{"\u3000（還沒讀到印表機：按「開始檢查」）"});
    EXPECT_EQ(AppTesting::session(a).selected, "");
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_FALSE(AppTesting::session(a).busy);
}

TEST_F(AppTest, ARunLogsWhereTheBackupWentAndChecksAgain) {
    run_saves = true;
    CorvelinApp& a = make();
    // The last argument is the purpose of the check that follows the run. With std::nullopt, as in
    // the next test, no check follows.
    AppTesting::run(a, pc::find_repairs({pc::RepairId::spooler_auto}), CheckFor::report);
    EXPECT_TRUE(AppTesting::session(a).busy);
    ASSERT_TRUE(wait_until([&] { return core.gathers == 1 && !AppTesting::session(a).busy; }));
    const std::string log = a.log_text();
    EXPECT_TRUE(pc::contains(log, "\u3000（修改前的設定已備份：" + pc::path_u8(dir / "backups")));
    // The backup line belongs to the run, so it has to stand before the start line of the check
    // that comes after it.
    EXPECT_LT(log.find("備份"), log.find("── 開始檢查 ──"));
}

TEST_F(AppTest, ARunThatSavedNothingWritesNoBackupLine) {
    CorvelinApp& a = make();
    AppTesting::run(a, pc::find_repairs({pc::RepairId::clear_queue}), std::nullopt);
    ASSERT_TRUE(idle());
    EXPECT_FALSE(pc::contains(a.log_text(), "已備份"));
    EXPECT_EQ(core.gathers, 0);  // no recheck
}

// A question of the running repair (documents that cannot be kept for undo) is asked in
// a warning box with No the default; the repair waits for the answer and gets it.
TEST_F(AppTest, ARunsQuestionIsAWarningWithNoTheDefault) {
    run_asks = "要不留備份，直接刪掉嗎？";
    CorvelinApp& a = make();
    // No comes first and Yes second. The log is kept between the rounds, and in this order neither
    // answer can be found there before its own round has written it.
    for (bool says : {false, true}) {
        dialogs.asked.clear();
        dialogs.answers = {says};
        AppTesting::run(a, pc::find_repairs({pc::RepairId::clear_queue}), std::nullopt);
        ASSERT_TRUE(idle());
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_EQ(dialogs.asked[0].title, FIX_TITLE);
        EXPECT_EQ(dialogs.asked[0].text, *run_asks);
        EXPECT_EQ(dialogs.asked[0].icon, Icon::warning);
        EXPECT_FALSE(dialogs.asked[0].default_yes);
        EXPECT_TRUE(pc::contains(a.log_text(), says ? "answer=yes" : "answer=no")) << a.log_text();
    }
}

// An error that ends the whole run is logged, and the check still follows, so the window shows the
// real state and does not stay busy. No backup line may appear, as no backup was reported.
TEST_F(AppTest, ARunThatFailsAsAWholeStillEndsAndTheCheckFollows) {
    run_error = "壞掉了";
    CorvelinApp& a = make();
    AppTesting::run(a, pc::find_repairs({pc::RepairId::clear_queue}), CheckFor::report);
    ASSERT_TRUE(wait_until([&] { return core.gathers == 1 && !AppTesting::session(a).busy; }));
    EXPECT_TRUE(pc::contains(a.log_text(), "修復時出錯：壞掉了\n"));
    EXPECT_FALSE(pc::contains(a.log_text(), "已備份"));
}

TEST_F(AppTest, UndoIsFollowedByAPlainCheck) {
    run_saves = true;
    CorvelinApp& a = make();
    // This run leaves the backup that restore() needs; without one, restore() would just log that
    // there is nothing to undo.
    AppTesting::run(a, pc::find_repairs({pc::RepairId::spooler_auto}), std::nullopt);
    ASSERT_TRUE(idle());
    dialogs.default_answer = true;
    a.restore();
    EXPECT_TRUE(AppTesting::session(a).busy);
    ASSERT_TRUE(wait_until([&] { return core.gathers == 1 && !AppTesting::session(a).busy; }));
    EXPECT_EQ(core.restores, 1);
    const auto lines = lines_of(a.log_text());
    // Matching the three lines as one text shows that the check starts directly after the result
    // of the undo, with nothing in between.
    EXPECT_TRUE(pc::contains(a.log_text(), "▶ 還原上一次的修改\n\u3000✔ restored\n── 開始檢查 ──"));
    EXPECT_TRUE(pc::starts_with(lines.back(), "✅ "));
}

// A modal dialog runs its own event loop, in which the pump's timer could fire and handle messages
// in the middle of a handler. The pump must therefore have no tick pending while the dialog is up,
// and must go on after it closes without losing what was posted.
TEST_F(AppTest, ThePumpIsNotEnteredAgainWhileItsDialogIsUp) {
    next_facts = sample::base([](pc::Facts& f) { f.jobs = {sample::stuck_job()}; });  // a plan of clear_queue
    CorvelinApp& a = make();
    // Starts as true, so the test fails if the callback below never runs.
    bool pending_inside = true;
    std::string log_inside;
    dialogs.while_open = [&] {
        AppTesting::q(a)->post(Message::log("posted meanwhile"));
        // A modal dialog spins the event loop: the pump must not run in it.
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
        pending_inside = AppTesting::pump_pending(a);
        log_inside = a.log_text();
    };
    a.fix();
    ASSERT_TRUE(wait_until([&] { return !dialogs.asked.empty(); }));
    // The callback refers to locals of this test, so it is taken out before a later dialog could
    // call it.
    dialogs.while_open = nullptr;
    EXPECT_FALSE(pending_inside);
    EXPECT_FALSE(pc::contains(log_inside, "posted meanwhile"));
    EXPECT_TRUE(wait_until([&] { return pc::contains(a.log_text(), "posted meanwhile"); }));
    EXPECT_TRUE(AppTesting::pump_pending(a));
}

TEST_F(AppTest, StoppingThePumpTwiceIsHarmless) {
    CorvelinApp& a = make();
    AppTesting::q(a)->post(Message::log("shown", pc::LogTag::ok));
    // The pump is called by hand here, so the text is in the log at once and no waiting is needed.
    AppTesting::pump(a);
    EXPECT_EQ(a.log_text(), "shown\n");
    AppTesting::stop_pump(a);
    AppTesting::stop_pump(a);
    EXPECT_FALSE(AppTesting::pump_pending(a));
    AppTesting::q(a)->post(Message::log("drained by hand"));
    AppTesting::pump(a);  // a stopped pump still drains when called, and stays stopped
    EXPECT_FALSE(AppTesting::pump_pending(a));
    EXPECT_TRUE(pc::contains(a.log_text(), "drained by hand"));
}

TEST_F(AppTest, AHandlersOwnFailureIsLoggedAndFreesTheWindow) {
    next_facts = sample::base([](pc::Facts& f) { f.jobs = {sample::stuck_job()}; });
    CorvelinApp& a = make();
    // Copies the working set and replaces just the question, so the other dialogs behave as
    // before.
    corvelin::DialogSet broken = dialogs.set();
    broken.yes_no = [](QWidget*, const std::string&, const std::string&, Icon, bool) -> bool {
        throw std::runtime_error("dialog broke");
    };
    ScopedDialogs scoped_broken(broken);
    a.fix();
    // The exception is thrown inside a handler that the pump called. It has to end up as a log
    // line and free the window instead of leaving the pump.
    ASSERT_TRUE(wait_until([&] { return pc::contains(a.log_text(), "dialog broke"); }));
    EXPECT_FALSE(AppTesting::session(a).busy);
    EXPECT_TRUE(AppTesting::pump_pending(a));  // the pump runs on
}

TEST_F(AppTest, TheBusyCardCountsTheSecondsOfACheckAndHoldsItsHeight) {
    CorvelinApp& a = make();
    root->show();
    show_snapshot(sample::base([](pc::Facts& f) { f.jobs = {sample::stuck_job()}; }));
    QApplication::processEvents();
    // The heights are taken after the window was shown and its events were handled, so they are
    // those of the real layout. They are what the card and the rows must hold during the check.
    const int card = AppTesting::verdict_box(a)->height();
    const int rows = AppTesting::rows(a)->height();
    // Keeps the check from finishing, so the text can be watched while the clock of the test is
    // moved on.
    hold = true;
    a.check();
    EXPECT_EQ(AppTesting::busy_text(a), VERDICT_CHECKING);
    // Nothing below the card moves while the check runs.
    EXPECT_EQ(AppTesting::verdict_box(a)->minimumHeight(), card);
    EXPECT_EQ(AppTesting::rows(a)->minimumHeight(), rows);
    advance(std::chrono::seconds(7));
    // Moving the clock does not change the text by itself; the next tick does, so the text is
    // waited for.
    EXPECT_TRUE(wait_until([&] { return AppTesting::busy_text(a) == _checking_text(7); }))
        << AppTesting::busy_text(a);
    EXPECT_TRUE(pc::contains(AppTesting::busy_text(a), "已 7 秒"));
    // Counted from the start of the check: 7 and 20 seconds make 27, by which time the text says
    // that it takes longer than usual.
    advance(std::chrono::seconds(20));
    EXPECT_TRUE(wait_until([&] { return AppTesting::busy_text(a) == _checking_text(27); }))
        << AppTesting::busy_text(a);
    EXPECT_TRUE(pc::contains(AppTesting::busy_text(a), "比平常久"));
    hold = false;
    ASSERT_TRUE(idle());
    EXPECT_EQ(AppTesting::busy_text(a), AppTesting::session(a).verdict);
    // The fixed height is given up at the end, so the card can fit a verdict of another length
    // again.
    EXPECT_EQ(AppTesting::verdict_box(a)->minimumHeight(), 0);
}

// A long check says how long it may take, writes a log line every 15 s, and offers to stop
// waiting: the check then ends as a time-out at once and its late answer is dropped.
TEST_F(AppTest, ALongCheckSaysItsLimitLogsEveryFifteenSecondsAndCanBeGivenUp) {
    CorvelinApp& a = make();
    root->show();
    hold = true;
    a.check();
    ASSERT_TRUE(wait_until([&] { return core.gathers == 1; }));  // only reading is left
    EXPECT_FALSE(AppTesting::btn_stop_wait(a)->isVisible());
    advance(std::chrono::seconds(31));
    ASSERT_TRUE(wait_until([&] { return AppTesting::busy_text(a) == _checking_text(31); }))
        << AppTesting::busy_text(a);
    EXPECT_TRUE(pc::contains(AppTesting::busy_text(a), "最多等 90 秒"));
    EXPECT_TRUE(AppTesting::btn_stop_wait(a)->isVisible());
    // The tick came late: the line of 30 s is written, once, and none for 15 s skipped past.
    AppTesting::tick(a);
    const std::string waiting = "還在等 Windows 回應…已 30 秒（最多等 90 秒）";
    const std::string log = a.log_text();
    EXPECT_TRUE(pc::contains(log, waiting)) << log;
    EXPECT_EQ(log.find(waiting), log.rfind(waiting)) << log;
    EXPECT_FALSE(pc::contains(a.log_text(), "已 15 秒"));
    // A line exists for multiples of 15 seconds: 45 gives one, while 10 and 46 give none.
    EXPECT_EQ(_waiting_log_text(45), "\u3000還在等 Windows 回應…已 45 秒（最多等 90 秒）");
    EXPECT_EQ(_waiting_log_text(10), std::nullopt);
    EXPECT_EQ(_waiting_log_text(46), std::nullopt);

    AppTesting::btn_stop_wait(a)->press();
    // The press ends the check within the call, although the held gathering has not returned yet.
    EXPECT_FALSE(AppTesting::session(a).busy);
    EXPECT_EQ(AppTesting::session(a).verdict, VERDICT_FAILED);
    EXPECT_TRUE(pc::contains(a.log_text(), STOP_WAITING_LOG));
    EXPECT_FALSE(AppTesting::btn_stop_wait(a)->isVisible());
    EXPECT_TRUE(core.runs.empty());
    // The given-up check answers late: nothing of it is shown.
    hold = false;
    // This timer measures real time, not the clock of the test. The 300 ms give the released
    // gathering time to post its answer, and the empty queue shows that the pump has taken out
    // whatever came.
    QElapsedTimer late;
    late.start();
    ASSERT_TRUE(wait_until([&] { return late.elapsed() > 300 && AppTesting::q(a)->size() == 0; }));
    EXPECT_FALSE(AppTesting::session(a).facts.has_value());
    EXPECT_EQ(AppTesting::session(a).verdict, VERDICT_FAILED);
}

// A repair counts its seconds in a label of its own, which starts at 0 before run() returns,
// follows the clock with the ticks, and is empty again at the end.
TEST_F(AppTest, ARepairShowsItsSecondsBesideTheMainButtons) {
    CorvelinApp& a = make();
    show_snapshot(sample::base());
    hold = true;
    AppTesting::run(a, pc::find_repairs({pc::RepairId::clear_queue}), std::nullopt);
    EXPECT_EQ(AppTesting::lbl_busy(a)->text().toStdString(), "正在修復…已 0 秒");
    advance(std::chrono::seconds(25));
    EXPECT_TRUE(wait_until([&] {
        return AppTesting::lbl_busy(a)->text().toStdString() == "正在修復…已 25 秒";
    })) << AppTesting::lbl_busy(a)->text().toStdString();
    hold = false;
    ASSERT_TRUE(idle());
    EXPECT_EQ(AppTesting::lbl_busy(a)->text().toStdString(), "");
}

// Several probes are drawn together into one line with the number and the names of the silent
// printers, while a single probe keeps its own text with the answer added. The line can be
// finished only with the results in reach, which arrive with the facts.
TEST_F(AppTest, NetworkProbesShareOneLogLineThatNamesTheSilentOnes) {
    struct Case {
        const char* why;
        std::vector<std::string> probed;
        std::map<std::string, pc::ReachResult> reach;
        std::string want;
    };
    // Builds the progress text of one probe. The name in it has to match a key in reach, since
    // that is how a probe gets its answer.
    auto probe = [](const std::string& name) { return "測試網路印表機 " + name + "（127.0.0.9）…"; };
    const Case cases[] = {
        {"one probe keeps its own line and gets its answer", {"A"}, {{"A", {false, "沒有回應"}}},
         "\u3000" + probe("A") + "沒有回應"},
        {"one probe that answers", {"A"}, {{"A", {true, ""}}}, "\u3000" + probe("A") + "連得到"},
        {"all answer", {"A", "B", "C"}, {{"A", {true, ""}}, {"B", {true, ""}}, {"C", {true, ""}}},
         "\u3000測試網路印表機 3 台：都連得到"},
        {"two silent", {"A", "B", "C"}, {{"A", {true, ""}}, {"B", {false, "x"}}, {"C", {false, "y"}}},
         "\u3000測試網路印表機 3 台：2 台沒有回應（B、C）"},
    };
    CorvelinApp& a = make();
    for (const Case& c : cases) {
        progress_texts = {"讀取列印服務…"};
        for (const std::string& n : c.probed) progress_texts.push_back(probe(n));
        next_facts = sample::base([&](pc::Facts& f) { f.reach = c.reach; });
        // The window is shared, so the log is emptied for each case. Whether one or three printers
        // are probed, four lines are left: start, print service, probes and verdict.
        AppTesting::log(a)->txt->clear();
        a.check();
        ASSERT_TRUE(idle()) << c.why;
        const auto lines = lines_of(a.log_text());
        ASSERT_EQ(lines.size(), 4u) << c.why << "\n" << a.log_text();
        EXPECT_EQ(lines[2], c.want) << c.why;
        EXPECT_EQ(colour_of_line(a, lines[2]), ui::qcolor(ui::TEXT_FAINT)) << c.why;
    }
    std::vector<std::string> many;
    // Seven names, A to G: the count in the text is the full 7, but the list stops after five
    // names and ends with 等.
    for (char n = 'A'; n <= 'G'; ++n) many.push_back(std::string(1, n));
    EXPECT_EQ(_probe_summary_text(40, many), "\u3000測試網路印表機 40 台：7 台沒有回應（A、B、C、D、E 等）");
}
