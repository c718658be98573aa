// The repair dialogs: every title, text, icon and default button goes through the seam.
#include <filesystem>
#include <fstream>
#include <thread>

#include "app_fixture.h"
#include "corvelin/core/repair_texts.h"
#include "corvelin/window/app_testing.h"
#include "deck_ui/btn.h"
#include "deck_ui/logbox.h"
#include "print_core/diagnosis/diagnosis.h"
#include "print_core/repair/repairs.h"

using namespace corvelin;
namespace pc = print_core;
namespace fs = std::filesystem;

namespace {

// Healthy sample facts with a stuck job as the one change. Checking them gives a verdict that is
// not normal and a plan with clear_queue in it, which the tests below need before 一鍵修復 has
// anything to ask or run.
pc::Facts with_stuck_job() {
    return sample::base([](pc::Facts& f) { f.jobs = {sample::stuck_job()}; });
}

}  // namespace

// The whole text is compared, blank lines and full-width indents included, so a change of wording
// or spacing in plan_text has to be repeated here. clear_queue alone brings no backup sentence;
// the same plan with resume_printer added does.
TEST(PlanText, StepsAreNumberedAndTheBackupSentenceOnlyWhenAStepSaves) {
    // A verdict of two lines keeps its line break in the plan text, unlike in the log, where
    // one_line joins it.
    EXPECT_EQ(plan_text("卡住了\n第二行", pc::find_repairs({pc::RepairId::clear_queue})),
              "檢查結果：\n卡住了\n第二行\n\n將依序執行：\n\u30001. 清除卡住的列印工作\n\n要開始嗎？");
    EXPECT_EQ(plan_text("v", pc::find_repairs({pc::RepairId::clear_queue, pc::RepairId::resume_printer})),
              "檢查結果：\nv\n\n將依序執行：\n\u30001. 清除卡住的列印工作\n\u30002. 恢復列印"
              "\n\n會改到的設定都會先備份，可以用「還原上一次的修改」改回去。\n\n要開始嗎？");
}

// A new window has no check to plan from, so fix() gathers first and the question comes up only
// when the result is back. That is why idle() comes before the look at the recorded dialogs.
TEST_F(AppTest, OneClickShowsThePlanAndNoRunsNothing) {
    next_facts = with_stuck_job();
    CorvelinApp& a = make();
    a.fix();
    ASSERT_TRUE(idle());
    ASSERT_EQ(dialogs.asked.size(), 1u);
    const Asked& q = dialogs.asked[0];
    EXPECT_EQ(q.op, "yes_no");
    EXPECT_EQ(q.title, "一鍵修復");
    // The expected text is rebuilt from the session's verdict and from a second evaluation of the
    // same facts, so this holds the dialog to the current plan without copying the wording.
    // Passing the facts as well is what brings in the sentence about the document.
    EXPECT_EQ(q.text, plan_text(AppTesting::session(a).verdict,
                                pc::find_repairs(pc::evaluate(next_facts).plan), &next_facts));
    // The plan box names the document the clear will take.
    EXPECT_TRUE(pc::contains(q.text, "⚠️ 會清掉「報價單.pdf」（EPSON L4160 Series）")) << q.text;
    EXPECT_EQ(q.icon, Icon::question);
    EXPECT_TRUE(q.default_yes);
    // No answer is scripted, so the recorded dialog says No. The plan must then end there: no run,
    // and no success line in the log.
    EXPECT_TRUE(core.runs.empty());
    EXPECT_FALSE(pc::contains(a.log_text(), "修好了"));
}

// 一鍵修復 is gold only while it may repair something; with nothing to run it looks like
// 開始檢查, and after a check that told the verdict the log does not repeat it.
TEST_F(AppTest, TheOneClickButtonIsGoldOnlyWithSomethingToRepair) {
    // The default and sole printer has a paper jam: the verdict is bad, yet there is no step to
    // plan. This is the case that separates "something is wrong" from "something can be repaired".
    const pc::Facts jammed = sample::base([](pc::Facts& f) {
        f.printers = {sample::printer("EPSON", [](pc::Printer& p) {
            p.status = "PaperJam";
            p.default_ = true;
        })};
    });
    const struct {
        const char* why;
        std::optional<pc::Facts> facts;  // none: the check failed
        deck_ui::BtnKind look;
    } cases[] = {
        {"a plan to run", with_stuck_job(), deck_ui::BtnKind::primary},
        {"a check that failed: pressing it checks again", std::nullopt, deck_ui::BtnKind::primary},
        {"paper jam: nothing it can repair", jammed, deck_ui::BtnKind::ghost},
        {"all normal", sample::base(), deck_ui::BtnKind::ghost},
    };
    // One window takes all the cases in turn, so the button has to follow the latest result and
    // not keep the look of an earlier one.
    CorvelinApp& a = make();
    EXPECT_EQ(AppTesting::btn_fix(a)->kind(), deck_ui::BtnKind::primary) << "before any check";
    for (const auto& c : cases) {
        // The result is handed over directly, without a gathering, so the look can be read at
        // once. An empty optional plays the failed check.
        AppTesting::on_diag(a, c.facts, CheckFor::report);
        EXPECT_EQ(AppTesting::btn_fix(a)->kind(), c.look) << c.why;
        // The ghost look is not a disabled state. A press with an empty plan still has to tell the
        // person why nothing is repaired.
        EXPECT_TRUE(AppTesting::btn_fix(a)->enabled()) << c.why;
        // The look survives a rebuild at another zoom.
        AppTesting::zoom(a, deck_ui::ZOOM_STEP);
        EXPECT_EQ(AppTesting::btn_fix(a)->kind(), c.look) << c.why << ", zoomed";
        // Steps back to the zoom the case started from, so the steps do not add up over the table.
        AppTesting::zoom(a, -deck_ui::ZOOM_STEP);
    }

    // From here the check is a real one, because what matters now is what check() and then fix()
    // write to the log together.
    next_facts = jammed;
    a.check();
    ASSERT_TRUE(idle());
    a.fix();  // plans from the check just made
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].op, "warning");
    // The log since this check started.
    auto since_check = [&a] {
        // Cutting at the last start line leaves out whatever the table above wrote. If that line
        // were missing, rfind would give npos and substr would throw, which fails the test.
        const std::string all = a.log_text();
        return all.substr(all.rfind(CHECK_START_LOG));
    };
    const std::string verdict = pc::one_line(AppTesting::session(a).verdict);
    std::string log = since_check();
    // The first and the last place of the verdict are the same when it is not repeated. Told at 20
    // and again at 80, find would give 20 and rfind 80.
    EXPECT_EQ(log.find(verdict), log.rfind(verdict)) << "the verdict is told twice:\n" << log;
    // The line break right after the sentence shows that the line ends there, with no verdict
    // added behind it.
    EXPECT_TRUE(pc::contains(log, std::string(CANT_FIX_TOLD_LOG) + "\n")) << log;
    // Pressed again: still one verdict line.
    a.fix();
    log = since_check();
    EXPECT_EQ(log.find(verdict), log.rfind(verdict)) << log;
}

// With no step to run there is no question, just a message. Its kind depends on the verdict:
// information when all is normal, a warning when something is wrong that no step can repair, such
// as a jam or low toner.
TEST_F(AppTest, EmptyPlanGivesInformationWhenNormalAndAWarningOtherwise) {
    struct Case {
        const char* why;
        pc::Facts facts;
        const char* op;
        // When set, this is the whole log line expected. When null, the line is built from
        // tag_line_start and the verdict, so such a case has to supply tag_line_start.
        const char* log;
        const char* tag_line_start;
    };
    const Case cases[] = {
        {"all normal", sample::base(), "information", "✅ 電腦這邊的列印設定都正常，不需要修。", nullptr},
        {"paper jam: nothing software can do", sample::base([](pc::Facts& f) {
             f.printers = {sample::printer("EPSON", [](pc::Printer& p) {
                 p.status = "PaperJam";
                 p.default_ = true;
             })};
         }),
         "warning", nullptr, "這個問題電腦這邊修不了："},
        {"toner low: a warning only", sample::base([](pc::Facts& f) {
             f.printers = {sample::printer("EPSON", [](pc::Printer& p) {
                 p.status = "TonerLow";
                 p.default_ = true;
             })};
         }),
         "warning", nullptr, "這個問題電腦這邊修不了："},
    };
    CorvelinApp& a = make();
    for (const Case& c : cases) {
        // The window is shared but the record of dialogs starts empty for each case, so index 0 is
        // the message of the current one.
        dialogs.asked.clear();
        next_facts = c.facts;
        advance(FRESH_CHECK);  // the last case's check is too old to plan from
        a.fix();
        ASSERT_TRUE(idle()) << c.why;
        ASSERT_EQ(dialogs.asked.size(), 1u) << c.why;
        EXPECT_EQ(dialogs.asked[0].op, c.op) << c.why;
        EXPECT_EQ(dialogs.asked[0].title, "一鍵修復") << c.why;
        // The box shows the verdict with its own line breaks, while the log line below holds it
        // joined by one_line.
        EXPECT_EQ(dialogs.asked[0].text, AppTesting::session(a).verdict) << c.why;
        const std::string want =
            c.log ? std::string(c.log) : c.tag_line_start + pc::one_line(AppTesting::session(a).verdict);
        EXPECT_TRUE(pc::contains(a.log_text(), want + "\n")) << c.why;
        EXPECT_TRUE(core.runs.empty());
    }
}

// Follows the full chain of a repair that did not help: plan, Yes, run, second check, warning. The
// advice depends on that second check: if it plans the step again, the text says it was already
// tried; otherwise the general advice is given.
TEST_F(AppTest, AfterFixStillFailingWarnsWithAdvice) {
    struct Case {
        const char* why;
        // With no value the stuck job stays in what is read, so the second check plans clear_queue
        // again.
        std::optional<pc::Facts> after;  // what the check after the run reads
        std::string advice;
    };
    const pc::Facts jammed = sample::base([](pc::Facts& f) {
        f.printers = {sample::printer("EPSON L4160 Series", [](pc::Printer& p) {
            p.status = "PaperJam";
            p.default_ = true;
        })};
    });
    const Case cases[] = {
        {"something else fails now: the general advice", jammed,
         "\n\n還是不行的話，試試「重新開機」，或用「移除這台印表機」後重裝原廠驅動程式。"},
        {"the step that ran is planned again: Windows did not do it", std::nullopt,
         tried_again_text(pc::find_repairs({pc::RepairId::clear_queue}))},
    };
    for (const Case& c : cases) {
        next_facts = with_stuck_job();
        facts_after_run = c.after;
        dialogs.asked.clear();
        // One answer is enough: Yes to the plan. The second dialog is a warning and asks nothing.
        dialogs.answers = {true};
        CorvelinApp& a = make();
        a.fix();
        // The second dialog marks the end of the chain, and the busy flag shows that its handler
        // has finished too. Waiting for one dialog would stop at the plan question.
        ASSERT_TRUE(wait_until([&] { return dialogs.asked.size() == 2 && !AppTesting::session(a).busy; }))
            << c.why;
        // The core records step names as strings, so the plan's ids are converted before the
        // comparison.
        std::vector<std::string> planned;
        for (pc::RepairId id : pc::evaluate(next_facts).plan) planned.emplace_back(pc::to_string(id));
        // The record of runs grows over the cases, so the last entry is the one that belongs to
        // this case.
        EXPECT_EQ(core.runs.back(), planned) << c.why;
        EXPECT_EQ(core.targets.back(), "") << c.why;  // the one-click repair never uses the selection
        const Asked& w = dialogs.asked[1];
        EXPECT_EQ(w.op, "warning") << c.why;
        EXPECT_EQ(w.title, "還沒修好") << c.why;
        EXPECT_EQ(w.text, AppTesting::session(a).verdict + c.advice) << c.why;
        EXPECT_TRUE(pc::contains(
            a.log_text(), "⚠️ 還沒修好：" + pc::one_line(AppTesting::session(a).verdict) + "\n"))
            << c.why;
        // Each case makes its own window. The pump is stopped before the widgets are deleted so
        // that no later tick can reach them, and root is set to null so it does not point at a
        // deleted window. The reference a must not be used after this.
        AppTesting::stop_pump(a);
        delete root;
        root = nullptr;
    }
    // The text is built from the steps passed in: given resume_printer it names 恢復列印, not the step
    // used in the table.
    EXPECT_TRUE(
        pc::contains(tried_again_text(pc::find_repairs({pc::RepairId::resume_printer})), "剛才已經試過「恢復列印」"));
}

// After a repair that worked, a second question offers a test page. It goes to the default printer
// even when another one is selected in the list.
TEST_F(AppTest, AfterFixGoodOffersATestPageToTheDefaultPrinter) {
    next_facts = with_stuck_job();
    facts_after_run = sample::base();  // the repair worked
    // Yes to both questions: the plan first, then the test page.
    dialogs.default_answer = true;
    CorvelinApp& a = make();
    show_snapshot(next_facts);
    // Selects a printer that is not the default. Without this, the empty target checked below
    // would not show that the selection is ignored.
    AppTesting::session(a).selected = "Microsoft Print to PDF";
    // Makes the snapshot too old to plan from, so fix() does a gathering of its own. The count of
    // two gatherings below depends on it.
    advance(FRESH_CHECK);
    a.fix();
    // Two runs are expected, the repair and then the test page, so the wait goes on past the
    // first.
    ASSERT_TRUE(wait_until([&] { return core.run_count() == 2 && !AppTesting::session(a).busy; }));
    const Asked& q = dialogs.asked.at(1);
    EXPECT_EQ(q.title, "一鍵修復");
    EXPECT_EQ(q.text, "修好了 ✔\n\n" + AppTesting::session(a).verdict +
                          "\n\n要印一張測試頁到「EPSON L4160 Series」確認看看嗎？");
    EXPECT_TRUE(q.default_yes);
    // Each entry of runs is the list of step names of one run, so index 1 is the test page as a
    // run of its own.
    EXPECT_EQ(core.runs[1], std::vector<std::string>{"test_page"});
    EXPECT_EQ(core.targets[1], "");  // to the default, not the selected printer
    ASSERT_TRUE(idle());
    EXPECT_EQ(core.gathers, 2);  // "fix" and "after_fix": none after the test page
    EXPECT_TRUE(
        pc::contains(a.log_text(), "✅ 修好了：" + pc::one_line(AppTesting::session(a).verdict) + "\n"));
}

// Checks how the confirmation of a single repair is put together: an optional target line, the
// repair's hint, the question, then icon and default button. Every question is answered No, so the
// table can go through one window without starting a run.
TEST_F(AppTest, SingleRepairConfirmationsTable) {
    struct Case {
        pc::RepairId key;
        const char* selected;  // "" for none
        std::string text;      // the question's text
        Icon icon;
        bool default_yes;
    };
    const std::string epson = "EPSON L4160 Series";
    // The hints are read from the repairs themselves, so the table fixes the layout around them
    // and not their wording.
    auto hint = [](pc::RepairId key) { return pc::find_repair(key).hint; };
    // clear_queue shows no target line even with a printer selected, while resume_printer shows
    // one when there is a selection. A test page without a selection names the default printer and
    // marks it as such. remove_printer is the one row with a warning icon and No as the default.
    const Case cases[] = {
        {pc::RepairId::clear_queue, "EPSON L4160 Series", hint(pc::RepairId::clear_queue) + "\n\n要執行嗎？", Icon::question, true},
        {pc::RepairId::resume_printer, "", hint(pc::RepairId::resume_printer) + "\n\n要執行嗎？", Icon::question, true},
        {pc::RepairId::resume_printer, "EPSON L4160 Series",
         "對象：" + epson + "\n\n" + hint(pc::RepairId::resume_printer) + "\n\n要執行嗎？", Icon::question, true},
        {pc::RepairId::test_page, "", "對象：" + epson + "（預設印表機）\n\n" + hint(pc::RepairId::test_page) + "\n\n要執行嗎？",
         Icon::question, true},
        {pc::RepairId::remove_printer, "EPSON L4160 Series",
         "對象：" + epson + "\n\n" + hint(pc::RepairId::remove_printer) + "\n\n要執行嗎？", Icon::warning, false},
    };
    CorvelinApp& a = make();
    show_snapshot(sample::base());
    for (const Case& c : cases) {
        dialogs.asked.clear();
        AppTesting::session(a).selected = c.selected;
        // The question is put up before single() returns, so its record can be read without
        // waiting.
        a.single(c.key);
        ASSERT_EQ(dialogs.asked.size(), 1u) << pc::to_string(c.key);
        const Asked& q = dialogs.asked[0];
        EXPECT_EQ(q.op, "yes_no") << pc::to_string(c.key);
        EXPECT_EQ(q.title, pc::find_repair(c.key).name) << pc::to_string(c.key);
        EXPECT_EQ(q.text, c.text) << pc::to_string(c.key);
        EXPECT_EQ(q.icon, c.icon) << pc::to_string(c.key);
        EXPECT_EQ(q.default_yes, c.default_yes) << pc::to_string(c.key);
        EXPECT_FALSE(AppTesting::session(a).busy) << pc::to_string(c.key);  // answered No: nothing ran
        // A No must leave the selection alone, so the person can press another button for the same
        // printer.
        EXPECT_EQ(AppTesting::session(a).selected, c.selected) << pc::to_string(c.key);
    }
    EXPECT_TRUE(core.runs.empty());
}

// The one printer here is not the default. The placeholder takes the place of the printer's name
// in the usual target line and the default mark still follows, which is why two bracketed parts
// stand side by side.
TEST_F(AppTest, TestPageWithoutADefaultPrinterSaysSo) {
    CorvelinApp& a = make();
    show_snapshot(sample::base([](pc::Facts& f) { f.printers = {sample::printer("HP")}; }));
    a.single(pc::RepairId::test_page);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_TRUE(pc::starts_with(dialogs.asked[0].text, "對象：（沒有預設印表機）（預設印表機）\n\n"));
}

// A test page on a printer that only makes files proves nothing: refused with the reason,
// whether the PDF printer was selected or is the default that a page without a selection
// goes to; a physical printer is still asked about.
TEST_F(AppTest, TestPageToAVirtualPrinterIsRefusedWithTheReason) {
    struct Case {
        const char* why;
        // Decides which of the two printers is the default. The other one gets the opposite value,
        // so there is exactly one default in each case.
        bool pdf_default;
        const char* selected;
        bool refused;
    };
    const Case cases[] = {
        {"the PDF printer selected", false, "Microsoft Print to PDF", true},
        {"nothing selected, the PDF printer the default", true, "", true},
        {"the physical printer selected, the PDF printer the default", true, "EPSON L4160 Series", false},
    };
    CorvelinApp& a = make();
    for (const Case& c : cases) {
        show_snapshot(sample::base([&](pc::Facts& f) {
            f.printers = {sample::usb("EPSON L4160 Series", "Normal", !c.pdf_default), sample::pdf(c.pdf_default)};
        }));
        dialogs.asked.clear();
        AppTesting::session(a).selected = c.selected;
        a.single(pc::RepairId::test_page);
        // A refusal uses a dialog as well, so one record is expected either way and its op tells a
        // refusal from a question.
        ASSERT_EQ(dialogs.asked.size(), 1u) << c.why;
        const Asked& q = dialogs.asked[0];
        EXPECT_EQ(q.title, "列印測試頁") << c.why;
        if (c.refused) {
            EXPECT_EQ(q.op, "information") << c.why;
            EXPECT_TRUE(pc::starts_with(q.text, "「Microsoft Print to PDF」是存成檔案的虛擬印表機")) << q.text;
            // The text may mention the default just when the PDF printer was reached that way. In
            // the first case it was selected, so the expected value is false; in the second the
            // selection is empty and the default is the PDF printer, so it is true.
            EXPECT_EQ(pc::contains(q.text, "預設印表機"), c.pdf_default && !*c.selected) << q.text;
            EXPECT_TRUE(pc::contains(a.log_text(), "「Microsoft Print to PDF」是存成檔案的虛擬印表機，沒有送出。"));
        } else {
            EXPECT_EQ(q.op, "yes_no") << c.why;
            EXPECT_TRUE(pc::starts_with(q.text, "對象：EPSON L4160 Series\n\n")) << q.text;
        }
    }
    EXPECT_TRUE(core.runs.empty());
}

// A repair that needs a printer stops with one of two messages. Without a snapshot there is no
// list to choose from, so it asks for a check first; with a snapshot it asks for a click in the
// list. Neither makes the window busy.
TEST_F(AppTest, NeedsASelectionFirst) {
    CorvelinApp& a = make();
    a.single(pc::RepairId::set_default);  // no snapshot yet
    show_snapshot(sample::base());
    a.single(pc::RepairId::remove_printer);  // a snapshot, nothing selected
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[0].op, "information");
    EXPECT_EQ(dialogs.asked[0].title, "設成預設印表機");
    EXPECT_EQ(dialogs.asked[0].text, "請先按「開始檢查」讀出印表機，再在清單選一台。");
    EXPECT_EQ(dialogs.asked[1].title, "移除這台印表機");
    EXPECT_EQ(dialogs.asked[1].text, "請先在上面的印表機清單點一下要處理的那台，再按一次。");
    EXPECT_FALSE(AppTesting::session(a).busy);
    EXPECT_TRUE(core.runs.empty());
}

// Making a file printer the default gets a warning before the usual confirmation, and both need a
// Yes before anything runs.
TEST_F(AppTest, AVirtualDefaultIsAskedAboutTwice) {
    CorvelinApp& a = make();
    show_snapshot(sample::base());
    AppTesting::session(a).selected = "Microsoft Print to PDF";
    // No to the warning. A second recorded dialog would mean that the usual confirmation came up
    // all the same.
    dialogs.answers = {false};
    a.single(pc::RepairId::set_default);
    ASSERT_EQ(dialogs.asked.size(), 1u);  // a No at the first question ends it
    const Asked& first = dialogs.asked[0];
    EXPECT_EQ(first.title, "設成預設印表機");
    EXPECT_EQ(
        first.text,
        "「Microsoft Print to PDF」是存成檔案的虛擬印表機，設成預設的話按列印不會印出來。\n\n確定要設它嗎？");
    EXPECT_EQ(first.icon, Icon::warning);
    EXPECT_FALSE(first.default_yes);

    dialogs.asked.clear();
    // Answers are used in order: the first is for the warning, the second for the usual
    // confirmation.
    dialogs.answers = {true, true};
    a.single(pc::RepairId::set_default);
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_TRUE(pc::starts_with(dialogs.asked[1].text, "對象：Microsoft Print to PDF\n\n"));
    EXPECT_EQ(dialogs.asked[1].icon, Icon::question);
    // Setting the default is followed by a check, so the end is reached when one gathering was
    // made and the window is free again.
    ASSERT_TRUE(wait_until([&] { return core.gathers == 1 && !AppTesting::session(a).busy; }));
    EXPECT_EQ(core.runs.at(0), std::vector<std::string>{"set_default"});
    EXPECT_EQ(core.targets.at(0), "Microsoft Print to PDF");
}

// Opening the settings is the repair that skips the confirmation. It gets an empty target although
// a printer is selected, and no check follows it.
TEST_F(AppTest, OpenSettingsRunsAtOnceWithoutDialogOrCheck) {
    CorvelinApp& a = make();
    show_snapshot(sample::base());
    AppTesting::session(a).selected = "EPSON L4160 Series";
    a.single(pc::RepairId::open_settings);
    EXPECT_TRUE(dialogs.asked.empty());
    ASSERT_TRUE(idle());
    EXPECT_EQ(core.runs.at(0), std::vector<std::string>{"open_settings"});
    EXPECT_EQ(core.targets.at(0), "");
    EXPECT_EQ(core.gathers, 0);
}

TEST_F(AppTest, ConfirmedRemovalClearsTheSelectionAndChecksAgain) {
    dialogs.default_answer = true;
    CorvelinApp& a = make();
    show_snapshot(sample::base());
    AppTesting::session(a).selected = "EPSON L4160 Series";
    a.single(pc::RepairId::remove_printer);
    // The selection is empty as soon as single() returns, before the run is waited for. The target
    // checked at the end still has the name, so it has to be taken before the selection is
    // cleared.
    EXPECT_EQ(AppTesting::session(a).selected, "");
    ASSERT_TRUE(wait_until([&] { return core.gathers == 1 && !AppTesting::session(a).busy; }));
    EXPECT_EQ(core.targets.at(0), "EPSON L4160 Series");
}

TEST_F(AppTest, RestoreWithoutABackupOnlyLogs) {
    CorvelinApp& a = make();  // no snapshot needed
    a.restore();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(dialogs.asked.empty());
    // The whole log is compared, so this also shows that no start line or error was written
    // besides this sentence.
    EXPECT_EQ(a.log_text(), "沒有可以還原的修改（還沒用本程式改過設定）。\n");
    EXPECT_FALSE(AppTesting::session(a).busy);
}

TEST_F(AppTest, RestoreAsksWithWhatTheBackupHolds) {
    pc::Backup b(dir / "backups", pc::Clock::now);
    // The saved start type is Disabled, so an undo would turn the print service off again. That is
    // what brings the ⚠️ sentence into the question below.
    b.add(print_core::BackupKind::spooler, {{"start", "Disabled"}});
    CorvelinApp& a = make();
    a.restore();
    ASSERT_TRUE(idle());
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, "還原上一次的修改");
    const std::string described = pc::describe_backup(pc::latest_backup(dir / "backups").content);
    // An empty description would let the comparison below pass without showing that the backup's
    // content reaches the question.
    ASSERT_FALSE(described.empty());
    EXPECT_EQ(dialogs.asked[0].text, "要把這次修改改回去嗎？\n\n" + described +
                                         "\n⚠️ 列印服務會再被停用：重新開機後這台電腦就不能列印了。");
    EXPECT_TRUE(dialogs.asked[0].default_yes);
    EXPECT_FALSE(AppTesting::session(a).busy);
    EXPECT_EQ(core.restores, 0);
}

TEST_F(AppTest, TheBackupsAreReadOffTheGuiThreadAndOddFilesDoNotStopTheUndo) {
    std::thread::id reader;
    std::thread::id gui = std::this_thread::get_id();
    fs::create_directories(dir / "backups" / "old.json");  // a folder where a file is expected
    // This file cannot be parsed. The log has to count it and give its path, while the folder
    // above is not counted: the expected number is 1.
    std::ofstream(dir / "backups" / "20991231_000000.json") << "{broken";
    CorvelinApp& a = make();
    // Wraps the real reading just to note the thread it runs on. The lambda holds references to
    // locals of this test, so it must not be called after the test ends; idle() below waits for
    // the reading before reader is compared.
    AppTesting::backend(a).latest_backup = [&] {
        reader = std::this_thread::get_id();
        return pc::latest_backup(dir / "backups");
    };
    a.restore();
    EXPECT_TRUE(AppTesting::session(a).busy) << "busy while the backups are read";
    ASSERT_TRUE(idle());
    EXPECT_NE(reader, gui);
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(a.log_text(), "沒有可以還原的修改（還沒用本程式改過設定）。另有 1 個備份檔壞了讀不出來：" +
                                pc::path_u8(dir / "backups" / "20991231_000000.json") + "\n");
}

TEST_F(AppTest, EveryOperationIsIgnoredWhileBusy) {
    // Yes to everything, so a question that got through while busy would lead on to a run and show
    // up in the counts as well.
    dialogs.default_answer = true;
    CorvelinApp& a = make();
    show_snapshot(sample::base());
    AppTesting::set_busy(a, true);
    a.fix();
    a.single(pc::RepairId::clear_queue);
    a.single(pc::RepairId::open_settings);
    a.restore();
    a.check();
    // Lets queued events run before the counts are read; work that was merely put off would
    // otherwise go unseen.
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_TRUE(core.runs.empty());
    EXPECT_EQ(core.gathers, 0);
}

// Goes through the rule for reusing a check: young enough and nothing run since. The count of
// gatherings tells which way each press went: 1 after the reuse, 2 after the age limit, 3 after a
// run.
TEST_F(AppTest, OneClickPlansFromACheckUnderAMinuteOldWithNothingRunSince) {
    next_facts = with_stuck_job();
    CorvelinApp& a = make();
    a.check();
    ASSERT_TRUE(idle());
    advance(std::chrono::seconds(30));
    a.fix();  // asked at once from the check just made; answered No
    // There is no wait before this, because a reused check brings the question up within fix()
    // itself.
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].text, plan_text(AppTesting::session(a).verdict,
                                               pc::find_repairs(pc::evaluate(next_facts).plan), &next_facts));
    EXPECT_EQ(core.gathers, 1);
    EXPECT_TRUE(pc::contains(a.log_text(), reuse_check_text(30) + "\n"));

    // 30 and 30 seconds make exactly 60, which no longer counts as under a minute.
    advance(std::chrono::seconds(30));  // a minute old: checked again
    a.fix();
    ASSERT_TRUE(idle());
    EXPECT_EQ(core.gathers, 2);
    EXPECT_EQ(dialogs.asked.size(), 2u);

    dialogs.answers = {true};  // a test page: something ran, no check followed
    a.single(pc::RepairId::test_page);
    ASSERT_TRUE(idle());
    ASSERT_EQ(core.run_count(), 1u);
    // The clock has not moved since the second check, so its age would still allow reuse. The test
    // page that ran in between is what forces the third gathering.
    a.fix();
    ASSERT_TRUE(idle());
    EXPECT_EQ(core.gathers, 3);
}

// The repair worked, but a test page would go to a file or nowhere. The second dialog is then
// plain information that says why no page is offered and points to 設成預設印表機.
TEST_F(AppTest, AfterFixWithNoPaperPrinterAsTheDefaultOffersNoTestPage) {
    struct Case {
        const char* why;
        pc::Facts after;
        const char* says;
    };
    const Case cases[] = {
        // Two paper printers: only the person knows which is meant, so nothing is planned
        // and the repair is done.
        {"the PDF printer is the default", sample::base([](pc::Facts& f) {
             // The flags and the device string both describe the default printer, so they are
             // changed together to keep the facts consistent.
             for (pc::Printer& p : f.printers) p.default_ = p.name == "Microsoft Print to PDF";
             f.device = "Microsoft Print to PDF,winspool,Ne00:";
             f.printers.push_back(sample::usb("HP"));
         }),
         "預設印表機是「Microsoft Print to PDF」，按列印會存成檔案、不會印出來，所以先不印測試頁。"},
        {"no default printer", sample::base([](pc::Facts& f) {
             for (pc::Printer& p : f.printers) p.default_ = false;
             f.device = "";
             f.printers.push_back(sample::usb("HP"));
         }),
         "現在沒有預設印表機，所以先不印測試頁。"},
    };
    for (const Case& c : cases) {
        next_facts = with_stuck_job();
        facts_after_run = c.after;
        dialogs.asked.clear();
        dialogs.default_answer = true;
        CorvelinApp& a = make();
        a.fix();
        ASSERT_TRUE(wait_until([&] { return dialogs.asked.size() == 2 && !AppTesting::session(a).busy; }))
            << c.why;
        const Asked& r = dialogs.asked[1];
        EXPECT_EQ(r.op, "information") << c.why;
        EXPECT_EQ(r.title, "一鍵修復") << c.why;
        EXPECT_EQ(r.text,
                  fixed_no_test_page_text(AppTesting::session(a).verdict,
                                          c.after.printers[1].default_ ? "Microsoft Print to PDF" : ""))
            << c.why;
        EXPECT_TRUE(pc::contains(r.text, c.says)) << c.why;
        EXPECT_TRUE(pc::contains(r.text, "按「設成預設印表機」")) << c.why;
        ASSERT_TRUE(idle());
        EXPECT_EQ(core.run_count(), 1u) << c.why;  // the plan only: no test page
        AppTesting::stop_pump(a);
        delete root;
        root = nullptr;
        // The core's records are guarded by this mutex. They are cleared because the next case
        // again expects a count of exactly one run.
        std::lock_guard lock(core.mutex);
        core.runs.clear();
    }
}
