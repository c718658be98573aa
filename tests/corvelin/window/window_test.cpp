// The main window: its idle start, the printer list's order and selection, busy, close.
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <cmath>

#include "app_fixture.h"
#include "corvelin/core/entry.h"
#include "corvelin/window/app_testing.h"
#include "deck_ui/btn.h"
#include "deck_ui/logbox.h"
#include "deck_ui/palette.h"
#include "print_core/diagnosis/policy.h"
#include "print_core/platform/env.h"
#include "print_core/platform/session.h"
#include "print_core/repair/repairs.h"

using namespace corvelin;
namespace pc = print_core;
namespace ui = deck_ui;

namespace {

using sample::pdf;
using sample::usb;

// Each direct child of the rows container counts as one check row, and its first direct QLabel is
// read as the mark, so a row must keep the mark label ahead of its other labels. A row without a
// label gives "", which keeps the result as long as the number of rows.
std::vector<std::string> row_marks(const CorvelinApp& a) {
    std::vector<std::string> marks;
    for (QWidget* row : AppTesting::rows(a)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        auto labels = row->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        marks.push_back(labels.empty() ? "" : labels.front()->text().toStdString());
    }
    return marks;
}

}  // namespace

TEST_F(AppTest, WithoutAutoCheckTheWindowWaitsForTheUser) {
    CorvelinApp& a = make(false);
    // An idle row carries the same mark that RowsMarkEachState expects for a skipped check, not
    // the "…" of a waiting one.
    EXPECT_EQ(row_marks(a), std::vector<std::string>(8, "－"));
    EXPECT_EQ(a.verdict_text(), "按「開始檢查」看看哪裡卡住了。");
    EXPECT_EQ(AppTesting::verdict_colour(a), ui::GOLD);
    // list_lines() includes the placeholder line, while shown() holds printers only and so stays
    // empty.
    EXPECT_EQ(a.list_lines(), std::vector<std::string>{"\u3000（還沒讀到印表機：按「開始檢查」）"});
    EXPECT_TRUE(AppTesting::shown(a).empty());
    EXPECT_FALSE(AppTesting::session(a).busy);
    EXPECT_TRUE(AppTesting::pump_pending(a));
    // Runs whatever is already posted to the event loop, so a first check that was merely queued
    // would get its chance to start before gathers is read.
    QApplication::processEvents();
    EXPECT_EQ(core.gathers, 0);
    EXPECT_EQ(a.log_text(), "");
    // The extra button is "restore", which is not in the repair catalogue and is therefore counted
    // on top of it.
    EXPECT_EQ(AppTesting::repair_btns(a).size(), pc::repair_catalogue().size() + 1);
    EXPECT_EQ(AppTesting::repair_btns(a).at("remove_printer")->kind(), deck_ui::BtnKind::danger);
    EXPECT_EQ(AppTesting::repair_btns(a).at("restore")->kind(), deck_ui::BtnKind::ghost);
    EXPECT_EQ(AppTesting::root(a)->windowTitle().toStdString(), APP_TITLE);
}

TEST_F(AppTest, WithAutoCheckTheFirstCheckStartsAtOnce) {
    CorvelinApp& a = make(true);
    // Read before events are processed: make(true) itself must leave the session busy and the rows
    // waiting.
    EXPECT_TRUE(AppTesting::session(a).busy);
    EXPECT_EQ(row_marks(a), std::vector<std::string>(8, "…"));
    EXPECT_EQ(a.verdict_text(), "正在檢查…（大約 3～15 秒）");
    // The counts below mean something only once the check has ended, so the test stops here if it
    // does not.
    ASSERT_TRUE(idle());
    EXPECT_EQ(core.gathers, 1);
    EXPECT_EQ(AppTesting::shown(a).size(), 2u);
}

// The order has four keys, each deciding only where the ones before it are equal. Every case is
// shown in the same window, so each snapshot must fully replace the list of the one before.
TEST_F(AppTest, ProblemsFirstThenPhysicalThenTheDefaultThenByName) {
    struct Case {
        const char* why;
        std::vector<pc::Printer> printers;
        std::vector<std::string> want;
        std::vector<pc::Job> jobs = {};
    };
    // The problem printers are named to sort late (m, yy, zz), so only the problem rule can put
    // them ahead of the default "A".
    pc::Printer offline = usb("zz offline");
    offline.offline = true;
    pc::Job queued = sample::stuck_job();
    // A job belongs to a printer by name. Renaming the sample job's printer makes "yy queued" a
    // problem although its own state is normal.
    queued.printer = "yy queued";
    // In the first case the three problem printers come out by name, then the default "A", then
    // the virtual PDF printer. In the second, a plain comparison of lower-cased names would put
    // the shared printer first, because a backslash (0x5C) sorts before "d" (0x64).
    const Case cases[] = {
        {"a paused, an offline and a queued printer before the default",
         {usb("A", "Normal", true), usb("m paused", "Paused"), offline, usb("yy queued"), pdf()},
         {"m paused", "yy queued", "zz offline", "A", "Microsoft Print to PDF"},
         {queued}},
        {"shared printers do not come first for their backslashes",
         {usb("\\\\srv\\Desk 2"), usb("Desk 1")},
         {"Desk 1", "\\\\srv\\Desk 2"}},
        {"default physical first", {usb("a"), usb("B", "Normal", true)}, {"B", "a"}},
        {"virtual default after every physical",
         {pdf(true), usb("zeta"), usb("Alpha")},
         {"Alpha", "zeta", "Microsoft Print to PDF"}},
        {"name ignores case", {usb("b"), usb("A"), usb("c")}, {"A", "b", "c"}},
        {"equal keys keep the snapshot's order", {usb("x"), usb("X")}, {"x", "X"}},
    };
    CorvelinApp& a = make();
    for (const Case& c : cases) {
        show_snapshot(sample::base([&](pc::Facts& f) {
            f.printers = c.printers;
            f.jobs = c.jobs;
        }));
        EXPECT_EQ(AppTesting::shown(a), c.want) << c.why;
        // As many lines as printers: no placeholder or heading is mixed in with them.
        EXPECT_EQ(a.list_lines().size(), c.want.size()) << c.why;
    }
}

TEST_F(AppTest, DefaultPrinterLineHasTheStarAndQueueAndVirtualLinesAreFaint) {
    CorvelinApp& a = make();
    // The sample job waits on the default printer, so one line has to carry both the star and the
    // queue count of 1.
    show_snapshot(sample::base([](pc::Facts& f) { f.jobs = {sample::stuck_job()}; }));
    const auto lines = a.list_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(pc::starts_with(lines[0], "★"));
    EXPECT_TRUE(pc::contains(lines[0], "排隊 1"));
    // The first line is the negative check: without it, a list drawn wholly in the faint colour
    // would pass.
    EXPECT_NE(AppTesting::lst(a)->item(0)->foreground().color(), ui::qcolor(ui::TEXT_FAINT));
    EXPECT_EQ(AppTesting::lst(a)->item(1)->foreground().color(), ui::qcolor(ui::TEXT_FAINT));
}

TEST_F(AppTest, EmptyPrinterListShowsItsPlaceholderWhichSelectsNothing) {
    CorvelinApp& a = make();
    show_snapshot(sample::base([](pc::Facts& f) { f.printers.clear(); }));
    EXPECT_EQ(a.list_lines(), std::vector<std::string>{"\u3000（沒有安裝任何印表機）"});
    AppTesting::lst(a)->item(0)->setSelected(true);
    // Calls the handler directly, so the check does not depend on whether selecting the
    // placeholder sends a signal.
    AppTesting::on_select(a);
    EXPECT_EQ(AppTesting::session(a).selected, "");
}

// A hung spooler's list read fails: the list is unknown, not empty.
TEST_F(AppTest, UnreadablePrinterListIsNotCalledEmpty) {
    CorvelinApp& a = make();
    show_snapshot(sample::base([](pc::Facts& f) {
        f.printers.clear();
        // The printers are as empty as in the test before. Only printer_err differs, and it has to
        // change the placeholder from "none installed" to "cannot be read".
        f.printer_err = "The remote procedure call failed.";
    }));
    EXPECT_EQ(a.list_lines(), std::vector<std::string>{"\u3000（讀不到印表機清單）"});
}

TEST_F(AppTest, SelectionSurvivesZoomAndNewSnapshotsButNotThePrintersRemoval) {
    CorvelinApp& a = make();
    show_snapshot(sample::base());
    // Written with the error tag on purpose: the faint colour found after the zoom then shows that
    // the rebuild recoloured the line.
    AppTesting::write(a, "a line", pc::LogTag::err);
    AppTesting::lst(a)->item(1)->setSelected(true);  // fires _on_select
    EXPECT_EQ(AppTesting::session(a).selected, "Microsoft Print to PDF");

    // Kept only to compare addresses. The old body may be gone once events have run, so it must
    // not be dereferenced after the zoom.
    QWidget* old_body = AppTesting::body(a);
    const double zoom = ui::USER_ZOOM;  // the small offscreen screen lowered it to fit
    AppTesting::zoom(a, ui::ZOOM_STEP);
    QApplication::processEvents();
    EXPECT_NE(AppTesting::body(a), old_body);
    EXPECT_DOUBLE_EQ(ui::USER_ZOOM, zoom + 0.1);
    EXPECT_EQ(a.list_selection(), std::vector<int>{1});
    EXPECT_EQ(AppTesting::session(a).selected, "Microsoft Print to PDF");
    EXPECT_EQ(AppTesting::repair_btns(a).size(), 9u);
    EXPECT_EQ(a.row_count(), 8);
    // The log kept every line, in order, now all faint.
    EXPECT_TRUE(pc::contains(a.log_text(), "a line\n"));
    // A text block's length includes its separator, so an empty block has length 1. The loop
    // therefore ends at the empty block behind the last newline, which has no character whose
    // colour could be checked.
    for (QTextBlock b = AppTesting::log(a)->txt->document()->firstBlock(); b.isValid() && b.length() > 1;
         b = b.next()) {
        QTextCursor c(b);
        // charFormat() describes the character before the cursor, so the cursor steps over the
        // line's first character to read that one's colour.
        c.movePosition(QTextCursor::Right);
        EXPECT_EQ(c.charFormat().foreground().color(), ui::qcolor(ui::TEXT_FAINT)) << b.text().toStdString();
    }

    // A new snapshot that lists it elsewhere keeps it, by name.
    show_snapshot(sample::base([](pc::Facts& f) { f.printers.push_back(sample::printer("AAA")); }));
    // Goes from the selected index back to a name through shown(), so the printer may have moved
    // to another row. at(0) throws if the selection was lost, which fails the test instead of
    // reading past the end.
    EXPECT_EQ(AppTesting::shown(a)[a.list_selection().at(0)], "Microsoft Print to PDF");

    // Starts again from the base sample, so "AAA" is gone as well, and pop_back() takes away the
    // selected PDF printer. The selection must become empty rather than move to a neighbour.
    show_snapshot(sample::base([](pc::Facts& f) { f.printers.pop_back(); }));
    EXPECT_TRUE(a.list_selection().empty());
    EXPECT_EQ(AppTesting::session(a).selected, "");
}

// A rebuild makes a new body, so an unchanged pointer shows that none took place. set_zoom()
// changes the scale alone and leaves the window as it is, which puts the zoom at 1.6 and then at
// 0.8 without a rebuild of its own.
TEST_F(AppTest, ZoomAtItsEndRebuildsNothing) {
    CorvelinApp& a = make();
    ui::set_zoom(1.6);
    QWidget* body = AppTesting::body(a);
    AppTesting::zoom(a, ui::ZOOM_STEP);
    EXPECT_EQ(AppTesting::body(a), body);
    ui::set_zoom(0.8);
    AppTesting::zoom(a, -ui::ZOOM_STEP);
    EXPECT_EQ(AppTesting::body(a), body);
}

TEST_F(AppTest, BusyDisablesEveryButtonButTheZoomOnesAlsoAcrossARebuild) {
    CorvelinApp& a = make();
    AppTesting::set_busy(a, true);
    // Asks for the widgets anew on each call, because the zoom between the calls replaces the
    // buttons.
    auto check_all = [&](bool enabled) {
        EXPECT_EQ(AppTesting::btn_check(a)->enabled(), enabled);
        EXPECT_EQ(AppTesting::btn_fix(a)->enabled(), enabled);
        // The 0.001 in the zoom checks below absorbs the rounding left by repeated steps of 0.1,
        // so a zoom a hair under the limit still counts as at the limit.
        for (auto& [key, b] : AppTesting::repair_btns(a)) EXPECT_EQ(b->enabled(), enabled) << key;
        // The zoom buttons follow only the zoom's limits.
        EXPECT_EQ(AppTesting::btn_zoom_in(a)->enabled(), ui::USER_ZOOM < ui::ZOOM_MAX - 0.001);
        EXPECT_EQ(AppTesting::btn_zoom_out(a)->enabled(), ui::USER_ZOOM > ui::ZOOM_MIN + 0.001);
        EXPECT_TRUE(AppTesting::btn_zoom_in(a)->enabled() || AppTesting::btn_zoom_out(a)->enabled());
    };
    check_all(false);
    // Zooms while busy: the rebuilt buttons have to come up disabled, and set_busy(false) then has
    // to reach these new ones.
    AppTesting::zoom(a, ui::ZOOM_STEP);
    check_all(false);
    AppTesting::set_busy(a, false);
    check_all(true);
}

// What the PC's administrator forbids: after a check that read it, the repair's button is off
// and says why, a press runs nothing, and the others stay as they were.
TEST_F(AppTest, ForbiddenRepairsHaveTheirButtonsOffWithTheReason) {
    // Must be set before make(true), which starts the check at once and would otherwise read other
    // facts. The two settings act separately: policy_disabled names a repair by its key, while
    // policy_never_default switches off "set_default".
    next_facts = sample::base([](pc::Facts& f) {
        f.policy_disabled = {"remove_printer"};
        f.policy_never_default = true;
    });
    CorvelinApp& a = make(true);
    ASSERT_TRUE(idle());
    for (const char* key : {"remove_printer", "set_default"}) {
        const ui::Btn* b = AppTesting::repair_btns(a).at(key);
        EXPECT_FALSE(b->enabled()) << key;
        // The expected reason comes from the same function the window's text has to match, so this
        // checks that it reaches the tooltip and the accessible description, not its wording. The
        // keys must be known repair ids, as the result is dereferenced unchecked.
        const std::string why = pc::forbidden_text(pc::find_repair(*pc::repair_id_from_string(key)));
        EXPECT_EQ(b->toolTip().toStdString(), why) << key;
        EXPECT_EQ(b->accessibleDescription().toStdString(), why) << key;
    }
    for (const char* key : {"clear_queue", "resume_printer", "restore"}) {
        EXPECT_TRUE(AppTesting::repair_btns(a).at(key)->enabled()) << key;
        EXPECT_TRUE(AppTesting::repair_btns(a).at(key)->toolTip().isEmpty()) << key;
    }
    // A printer is selected so that the refusal cannot come from a missing selection. single() is
    // then called directly, because the disabled button would not pass the press on.
    AppTesting::session(a).selected = "EPSON L4160 Series";
    a.single(pc::RepairId::remove_printer);
    ASSERT_TRUE(idle());
    EXPECT_EQ(core.run_count(), 0u);
    // No question was asked either: the refusal comes before any confirmation.
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_TRUE(pc::contains(a.log_text(), "此電腦的管理者停用了「移除這台印表機」，沒有執行。")) << a.log_text();
    // The end of a task switches buttons back on, so one busy period is played through to see that
    // the forbidden one stays off.
    AppTesting::set_busy(a, true);
    AppTesting::set_busy(a, false);
    EXPECT_FALSE(AppTesting::repair_btns(a).at("remove_printer")->enabled())
        << "a task's end turned it on again";
}

// close() returns false when the window ignores its close event. A refused close must leave the
// pump running, since the task's end still has to be handled; an accepted one must stop it.
TEST_F(AppTest, CloseIsRefusedWhileBusyAndStopsThePumpOtherwise) {
    CorvelinApp& a = make();
    // Shown first, or the visibility check after the refused close would prove nothing.
    AppTesting::root(a)->show();
    AppTesting::set_busy(a, true);
    EXPECT_FALSE(AppTesting::root(a)->close());
    EXPECT_TRUE(AppTesting::root(a)->isVisible());
    EXPECT_EQ(a.log_text(), "還在處理中，請等它跑完再關。\n");
    // ...and said in a box that does not wait for its answer.
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].op, "note");
    EXPECT_EQ(dialogs.asked[0].title, "請稍等");
    EXPECT_TRUE(pc::starts_with(dialogs.asked[0].text, "還在處理中，請等它跑完再關。"));
    EXPECT_TRUE(AppTesting::pump_pending(a));

    AppTesting::set_busy(a, false);
    EXPECT_TRUE(AppTesting::root(a)->close());
    EXPECT_FALSE(AppTesting::pump_pending(a));
}

// The order of severity is fail, then warn, then skip or wait. A fail wins even when a warn
// follows it, and a skipped check is enough to keep the verdict gold although the others are ok.
TEST_F(AppTest, VerdictColourFollowsTheWorstState) {
    struct Case {
        std::vector<pc::CheckState> states;
        const char* colour;
    };
    const Case cases[] = {
        {{pc::CheckState::ok, pc::CheckState::fail, pc::CheckState::warn}, ui::ERR},
        {{pc::CheckState::ok, pc::CheckState::warn, pc::CheckState::skip}, ui::WARN},
        {{pc::CheckState::ok, pc::CheckState::skip}, ui::GOLD},
        {{pc::CheckState::wait, pc::CheckState::wait}, ui::GOLD},
    };
    CorvelinApp& a = make();
    for (const Case& c : cases) {
        // Repeats the case's short list over all checks. With eight checks, {ok, fail, warn}
        // becomes ok, fail, warn, ok, fail, warn, ok, fail, so no state from the case before is
        // left over.
        for (std::size_t i = 0; i < AppTesting::session(a).checks.size(); ++i)
            AppTesting::session(a).checks[i].state = c.states[i % c.states.size()];
        // The states were written straight into the session, so the widgets show them only after a
        // render.
        AppTesting::render(a);
        EXPECT_EQ(AppTesting::verdict_colour(a), c.colour);
    }
}

TEST_F(AppTest, RowsMarkEachState) {
    using S = pc::CheckState;
    CorvelinApp& a = make();
    // One state for each of the eight rows, in row order, with each of the five states present at
    // least once.
    const S states[] = {S::ok, S::warn, S::fail, S::skip, S::wait, S::wait, S::ok, S::ok};
    for (std::size_t i = 0; i < 8; ++i) AppTesting::session(a).checks[i].state = states[i];
    AppTesting::render(a);
    EXPECT_EQ(row_marks(a), (std::vector<std::string>{"✔", "⚠", "✘", "－", "…", "…", "✔", "✔"}));
    EXPECT_EQ(a.row_count(), 8);
}

TEST_F(AppTest, FooterNamesTheAccountAndItsRights) {
    // The run-as accounts are shared by the whole process, so they are saved here and put back at
    // the end. The checks in between are EXPECTs, which do not leave the test, so a failed one
    // does not skip the restoring.
    const pc::RunAs before = pc::run_as();
    // "PC\mei" and "mei" must count as one person: the part before the backslash alone is no
    // reason to warn.
    pc::set_run_as({"PC\\mei", "mei"});  // the person's own account
    CorvelinApp& a = make();
    const std::string text = AppTesting::lbl_user(a)->text().toStdString();
    // Depends on the rights the test itself runs with, so text and colour are expected for either
    // case.
    const bool admin = pc::platform::is_admin();
    EXPECT_TRUE(
        pc::starts_with(text, admin ? "🛡️ 系統管理員" : "⚠️ 一般權限（修復會失敗）"))
        << text;
    EXPECT_TRUE(pc::contains(text, "\u3000帳號：" + AppTesting::user()));
    EXPECT_FALSE(pc::contains(text, "檢查的是")) << text;
    EXPECT_EQ(AppTesting::lbl_user(a)->palette().color(QPalette::WindowText),
              ui::qcolor(admin ? ui::GREEN : ui::WARN));
    pc::set_run_as(before);
}

// Elevated with an administrator's password: the footer says whose settings are judged.
TEST_F(AppTest, FooterWarnsWhenRunAsSomebodyElse) {
    const pc::RunAs before = pc::run_as();
    // Set before make(), because the footer is read from the new window without any later refresh.
    // The names differ behind the backslash, and the warning shows them without the "PC\" part.
    pc::set_run_as({"PC\\admin", "PC\\mei"});
    CorvelinApp& a = make();
    const std::string text = AppTesting::lbl_user(a)->text().toStdString();
    EXPECT_TRUE(text.ends_with("\u3000⚠️ 檢查的是「admin」的設定，不是「mei」的")) << text;
    // The warning colour is expected whatever the rights are; in the test before, an administrator
    // gets green.
    EXPECT_EQ(AppTesting::lbl_user(a)->palette().color(QPalette::WindowText), ui::qcolor(ui::WARN));
    pc::set_run_as(before);
}

TEST(User, FirstNonEmptyOfTheFourVariablesElseTheSystemsAccount) {
    const char* names[] = {"LOGNAME", "USER", "LNAME", "USERNAME"};
    // An optional keeps "not set" apart from "set but empty", so that each variable can be put
    // back as it was.
    std::vector<std::optional<std::string>> saved;
    for (const char* n : names) saved.push_back(pc::platform::get_env(n));
    pc::platform::set_env("LOGNAME", "");
    pc::platform::unset_env("USER");
    pc::platform::set_env("LNAME", "mei");
    pc::platform::set_env("USERNAME", "other");
    // LOGNAME is empty and USER is unset, and both are passed over. LNAME then wins over USERNAME,
    // so the answer is "mei" and not "other".
    EXPECT_EQ(AppTesting::user(), "mei");
    for (const char* n : names) pc::platform::unset_env(n);
    const std::string account = pc::platform::process_user();
    // With none of the four set, the system's account is used, and "?" stands in if that is empty
    // too.
    EXPECT_EQ(AppTesting::user(), account.empty() ? "?" : account);
    EXPECT_NE(AppTesting::user(), "");
    // Only variables that had a value need restoring; the others are already unset by the loop
    // above.
    for (std::size_t i = 0; i < 4; ++i)
        if (saved[i]) pc::platform::set_env(names[i], *saved[i]);
}

TEST(Fit, WindowFitsTheScreen) {
    struct Case {
        int sw, sh;
        // The values are the two-column flag, zoom, width, height, x, y, and the least width and
        // height. At 1280 x 720 the zoom of 0.94 turns 1300 x 640 into 1222 x 602 (601.6 rounded).
        WindowFit want;
    };
    // Screens too low for the one column get the two where they show more: the laptop
    // screens at a readable zoom instead of the one column at 0.8 that could not fit.
    const Case cases[] = {
        {1920, 1080, {true, 1.0, 1300, 640, 310, 190, 1300, 640}},
        {1366, 768, {true, 1.0, 1300, 640, 33, 34, 1300, 640}},
        {1280, 720, {true, 0.94, 1222, 602, 29, 29, 1222, 600}},
        {1920, 1200, {false, 1.0, 840, 1040, 540, 50, 740, 720}},
        {1024, 768, {false, 0.8, 672, 688, 176, 10, 592, 576}},  // too narrow for two
    };
    qt_app();
    for (const Case& c : cases) {
        // The zoom is global, so each case starts from a fresh scale and does not inherit the one
        // fitted for the screen before.
        deck_ui::_reset_scaling();
        WindowFit got = _fit_window(c.sw, c.sh);
        EXPECT_EQ(got.two_columns, c.want.two_columns) << c.sw << "x" << c.sh;
        // An exact comparison: the fitted zoom must be the same double as the literal, so a value
        // merely close to 0.94 fails.
        EXPECT_EQ(got.zoom, c.want.zoom) << c.sw << "x" << c.sh;
        // In the table x centres the window and y lies 30 above the centre. For 1920 x 1080 that
        // is (1920 - 1300) / 2 = 310 and (1080 - 640) / 2 - 30 = 190.
        EXPECT_EQ(std::tie(got.width, got.height, got.x, got.y),
                  std::tie(c.want.width, c.want.height, c.want.x, c.want.y))
            << c.sw << "x" << c.sh;
        EXPECT_EQ(std::tie(got.min_width, got.min_height), std::tie(c.want.min_width, c.want.min_height))
            << c.sw << "x" << c.sh;
    }
    deck_ui::_reset_scaling();
}

TEST_F(AppTest, AtAHighZoomTheContentScrollsInsteadOfOverlapping) {
    CorvelinApp& a = make();
    AppTesting::root(a)->resize(840, 700);
    AppTesting::root(a)->show();
    // Eight steps of 0.1 lead from 0.8 to 1.6. A higher start gets there sooner, and the steps
    // left over change nothing.
    for (int i = 0; i < 8; ++i) AppTesting::zoom(a, ui::ZOOM_STEP);
    QApplication::processEvents();
    ASSERT_DOUBLE_EQ(ui::USER_ZOOM, 1.6);
    // Buttons of a row stand side by side at their full size.
    ui::Btn* left = AppTesting::repair_btns(a).at("clear_queue");
    ui::Btn* mid = AppTesting::repair_btns(a).at("restart_spooler");
    EXPECT_EQ(left->width(), ui::px(250));
    EXPECT_GE(mid->x(), left->x() + left->width());
    // The body must outgrow the window in both directions; a body squeezed to the window's size
    // would be the overlap this test guards against.
    EXPECT_GT(AppTesting::body(a)->width(), AppTesting::root(a)->width());
    EXPECT_GT(AppTesting::body(a)->height(), AppTesting::root(a)->height());
    // heightForWidth() is the height the wrapped verdict needs at its present width. Anything less
    // would cut off its last lines.
    EXPECT_GE(AppTesting::lbl_verdict(a)->height(),
              AppTesting::lbl_verdict(a)->heightForWidth(AppTesting::lbl_verdict(a)->width()));
}

namespace {

// The widgets Tab visits, in order, from the window's first one.
std::vector<QWidget*> tab_order(QWidget* root) {
    std::vector<QWidget*> order;
    QWidget* w = root;
    // The focus chain is a ring, so the walk ends on coming back to root. The bound stops it
    // should root never turn up again.
    for (int guard = 0; guard < 200; ++guard) {
        w = w->nextInFocusChain();
        if (w == root) break;
        // The chain also holds widgets that Tab skips, so they are filtered out here.
        // isVisibleTo(root) holds for widgets that would show along with root, so the window
        // itself need not be on the screen.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(root) && w->isEnabled()) order.push_back(w);
    }
    return order;
}

QShortcut* shortcut_for(QWidget* root, const QKeySequence& keys) {
    for (QShortcut* s : root->findChildren<QShortcut*>())
        if (s->key() == keys) return s;
    return nullptr;
}

}  // namespace

TEST_F(AppTest, TabVisitsEveryControlInReadingOrderAlsoAfterARebuild) {
    CorvelinApp& a = make();
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<QWidget*> want = {AppTesting::btn_check(a), AppTesting::btn_fix(a), AppTesting::lst(a)};
        // The buttons are expected in the order of the catalogue, so reordering it also moves the
        // Tab stops.
        for (const pc::Repair& r : pc::repair_catalogue())
            want.push_back(AppTesting::repair_btns(a).at(std::string(pc::to_string(r.id))));
        want.push_back(AppTesting::repair_btns(a).at("restore"));
        want.push_back(AppTesting::log(a)->txt);
        // A zoom button at its limit is no Tab stop (the window starts at the lowest zoom here).
        for (ui::Btn* b : {AppTesting::btn_zoom_in(a), AppTesting::btn_zoom_out(a)})
            if (b->enabled()) want.push_back(b);
        // The first pass runs at the lowest zoom, where zooming out is off. The step at the end of
        // that pass switches it on, so the second pass expects one more Tab stop.
        EXPECT_EQ(AppTesting::btn_zoom_out(a)->enabled(), pass == 1);
        EXPECT_EQ(tab_order(root), want) << "pass " << pass;
        EXPECT_TRUE(AppTesting::log(a)->txt->tabChangesFocus());  // Tab leaves the log again
        for (QWidget* w : want) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
            if (dynamic_cast<ui::Btn*>(w)) {
                EXPECT_FALSE(w->accessibleDescription().isEmpty());
            }
        }
        // Rebuilds the window after each pass, so the second pass checks the Tab order of new
        // widgets.
        AppTesting::zoom(a, ui::ZOOM_STEP);
        QApplication::processEvents();
    }
    // A check row reads as one text, its state in words.
    show_snapshot(sample::base([](pc::Facts& f) { f.jobs = {sample::stuck_job()}; }));
    auto rows = AppTesting::rows(a)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_TRUE(pc::starts_with(rows[3]->accessibleName().toStdString(), "列印工作：有問題，"))
        << rows[3]->accessibleName().toStdString();
}

TEST_F(AppTest, ShortcutsCheckUndoAndZoom) {
    CorvelinApp& a = make();
    const double start = ui::USER_ZOOM;
    ASSERT_NE(shortcut_for(root, QKeySequence(Qt::Key_F5)), nullptr);
    // Emits the shortcut's signal directly, so the test needs neither an active window nor a real
    // key press.
    shortcut_for(root, QKeySequence(Qt::Key_F5))->activated();
    EXPECT_TRUE(AppTesting::session(a).busy);
    ASSERT_TRUE(idle());
    EXPECT_EQ(core.gathers, 1);
    shortcut_for(root, QKeySequence::Undo)->activated();  // Ctrl+Z with nothing to undo
    ASSERT_TRUE(idle());  // the backups are read off the window's thread
    EXPECT_TRUE(pc::contains(a.log_text(), "沒有可以還原的修改"));
    shortcut_for(root, QKeySequence::ZoomIn)->activated();
    EXPECT_NEAR(ui::USER_ZOOM, start + 0.1, 1e-9);
    // A second key for zooming in: on many keyboards "+" shares its key with "=" and needs Shift.
    shortcut_for(root, QKeySequence(Qt::CTRL | Qt::Key_Equal))->activated();
    EXPECT_NEAR(ui::USER_ZOOM, start + 0.2, 1e-9);
    shortcut_for(root, QKeySequence::ZoomOut)->activated();
    EXPECT_NEAR(ui::USER_ZOOM, start + 0.1, 1e-9);
    // Goes back to the zoom the window started with, not to 1.0.
    shortcut_for(root, QKeySequence(Qt::CTRL | Qt::Key_0))->activated();
    EXPECT_NEAR(ui::USER_ZOOM, start, 1e-9);
}

TEST_F(AppTest, TheWindowFollowsTheZoomWithinTheScreenAndTheZoomButtonsStopAtTheLimits) {
    CorvelinApp& a = make();
    root->show();
    const QRect area = root->screen()->availableGeometry();
    QSize last = root->size();
    // Ends when the button is switched off at the upper limit. On the way the width must never
    // shrink, and the window has to keep 40 of the screen's width and 80 of its height free.
    while (AppTesting::btn_zoom_in(a)->enabled()) {
        AppTesting::zoom(a, ui::ZOOM_STEP);
        QApplication::processEvents();
        EXPECT_GE(root->width(), last.width()) << ui::USER_ZOOM;
        EXPECT_LE(root->width(), area.width() - 40) << ui::USER_ZOOM;
        EXPECT_LE(root->height(), area.height() - 80) << ui::USER_ZOOM;
        EXPECT_GE(root->width(), root->minimumWidth());
        EXPECT_GE(root->height(), root->minimumHeight());
        last = root->size();
    }
    EXPECT_NEAR(ui::USER_ZOOM, ui::ZOOM_MAX, 1e-9);
    EXPECT_TRUE(AppTesting::btn_zoom_out(a)->enabled());
    // Back down, a window the screen had capped is not shrunk below its design size.
    AppTesting::zoom_to(a, 1.0);
    // The expected height is the design height at zoom 1.0, or the screen's room less 80 where
    // that is smaller.
    EXPECT_GE(root->height(), std::min(static_cast<int>(std::lround(DESIGN_HEIGHT * ui::BASE_SCALE)), area.height() - 80));
    // Places the zoom one step above its lower limit, so the step that follows reaches the limit
    // and rebuilds the buttons there.
    ui::set_zoom(ui::ZOOM_MIN + 0.1);
    AppTesting::zoom(a, -ui::ZOOM_STEP);
    EXPECT_FALSE(AppTesting::btn_zoom_out(a)->enabled());
    EXPECT_TRUE(AppTesting::btn_zoom_in(a)->enabled());
    // The footer with the zoom buttons lies outside the scrolling content.
    EXPECT_FALSE(AppTesting::body(a)->isAncestorOf(AppTesting::btn_zoom_in(a)));
}

TEST_F(AppTest, PrinterLinesHaveTheirWholeTextAsATooltipAndTypingFindsAPrinter) {
    CorvelinApp& a = make();
    show_snapshot(sample::base([](pc::Facts& f) {
        f.printers = {usb("Alpha"), usb("Beta"), usb("Brother HL"), pdf()};
    }));
    ASSERT_EQ(a.list_lines().size(), 4u);
    // The tooltip names the printer and what a help desk asks for.
    for (int i = 0; i < AppTesting::lst(a)->count(); ++i) {
        const std::string tip = AppTesting::lst(a)->item(i)->toolTip().toStdString();
        EXPECT_TRUE(pc::starts_with(tip, AppTesting::shown(a)[static_cast<std::size_t>(i)] + "\n驅動程式："))
            << tip;
        EXPECT_TRUE(pc::contains(tip, "\n連接埠：")) << tip;
    }
    // A network printer's tooltip gives its address.
    show_snapshot(sample::base([](pc::Facts& f) {
        f.printers = {sample::printer("Office", [](pc::Printer& p) { p.port = "IP_10.0.0.7"; })};
        f.ports = {{"IP_10.0.0.7", "10.0.0.7", 9100, "RAW"}};
    }));
    EXPECT_EQ(AppTesting::lst(a)->item(0)->toolTip().toStdString(),
              "Office\n驅動程式：Office\n連接埠：IP_10.0.0.7\n位址：10.0.0.7");
    show_snapshot(sample::base([](pc::Facts& f) {
        f.printers = {usb("Alpha"), usb("Beta"), usb("Brother HL"), pdf()};
    }));
    // Columns: name, state, kind, each starting further right.
    const auto& starts = AppTesting::lst(a)->column_starts();
    ASSERT_GE(starts.size(), 3u);
    EXPECT_LT(starts[0], starts[1]);
    EXPECT_LT(starts[1], starts[2]);
    // Both "Beta" and "Brother HL" start with "b", and case is ignored; the first in list order is
    // taken.
    AppTesting::lst(a)->keyboardSearch("b");
    EXPECT_EQ(AppTesting::session(a).selected, "Beta");
    AppTesting::lst(a)->keyboardSearch("r");  // typed on at once: "br"
    EXPECT_EQ(AppTesting::session(a).selected, "Brother HL");
    // Still typed on at once, so the search is for "brM". On its own, "M" would find "Microsoft
    // Print to PDF".
    AppTesting::lst(a)->keyboardSearch("M");  // not a name: nothing changes
    EXPECT_EQ(AppTesting::session(a).selected, "Brother HL");
}
