#include "self_check.h"
#include "self_check_testing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QListWidget>
#include <QWidget>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "corvelin/core/entry.h"
#include "corvelin/window/app.h"
#include "corvelin/window/app_testing.h"
#include "corvelin/window/dialogs.h"
#include "corvelin/window/splash.h"
#include "deck_ui/scale.h"
#include "print_core/diagnosis/diagnosis.h"
#include "print_core/repair/repairs.h"
#include "print_core/self_check/self_check.h"
#include "print_core/util/temp_dir.h"
#include "print_core/util/text.h"

namespace corvelin {

namespace pc = print_core;
namespace fs = std::filesystem;

namespace {

// Reading an empty backup folder takes milliseconds; this only bounds a fault.
constexpr qint64 UNDO_OFFER_WAIT_MS = 10000;

// A window expectation that did not hold; its text names what went wrong.
struct ExpectationFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void expect(bool condition, const std::string& failure) {
    if (!condition) throw ExpectationFailed(failure);
}

std::string _repr() {
    try {
        throw;
    } catch (const ExpectationFailed& e) {
        return std::string("ExpectationFailed('") + e.what() + "')";
    } catch (...) {
        return pc::error_repr();
    }
}

struct Asked {
    std::string title;
    std::string text;
    bool default_yes = true;
};

// The current dialogs with a yes/no question that records what it was asked and answers no.
DialogSet _recording_no(std::vector<Asked>& asked) {
    DialogSet set = dialogs();
    set.yes_no = [&asked](QWidget*, const std::string& title, const std::string& text, Icon,
                          bool default_yes) {
        asked.push_back({title, text, default_yes});
        return false;
    };
    return set;
}

// Steps 3 to 5: the sample snapshot drawn, a selection, and a zoom that rebuilds.
void _check_drawing(CorvelinApp& app) {
    const pc::Facts f = pc::sample_facts([](pc::Facts& x) {
        x.jobs = {pc::sample_job([](pc::Job& j) { j.status = "Error"; })};
        x.spool_files = 2;
    });
    const pc::Evaluation e = pc::evaluate(f);
    AppTesting::session(app).facts = f;
    AppTesting::session(app).checks = e.checks;
    AppTesting::session(app).verdict = e.verdict;
    AppTesting::render(app);
    expect(pc::contains(app.verdict_text(), "卡在佇列"), "結論沒有寫出「卡在佇列」");
    expect(app.row_count() == static_cast<int>(pc::CHECK_TITLES.size()), "檢查列的數目不對");
    expect(!AppTesting::shown(app).empty() && AppTesting::shown(app)[0] == "EPSON L4160 Series",
           "實體印表機要排在虛擬的前面");
    const std::vector<std::string> lines = app.list_lines();
    expect(!lines.empty() && pc::starts_with(lines[0], "★") && pc::contains(lines[0], "排隊 1"),
           "清單第一行沒有預設的星號或排隊數");

    expect(AppTesting::lst(app)->count() > 1, "印表機清單少於兩行");
    AppTesting::lst(app)->clearSelection();
    AppTesting::lst(app)->item(1)->setSelected(true);
    AppTesting::on_select(app);
    expect(AppTesting::session(app).selected == "Microsoft Print to PDF",
           "選第二行後選到的不是 Microsoft Print to PDF");

    AppTesting::zoom(app, deck_ui::ZOOM_STEP);
    QApplication::processEvents();
    expect(AppTesting::repair_btns(app).size() == pc::repair_catalogue().size() + 1, "修復按鈕的數目不對");
    expect(app.list_selection() == std::vector<int>{1}, "A+ 重建後清單的選取不見了");
    expect(AppTesting::session(app).selected == "Microsoft Print to PDF", "A+ 重建後選到的印表機變了");
}

// Steps 6 to 9: the undo and the single repairs, every question answered "no".
void _check_dialogs(CorvelinApp& app) {
    {
        int asked = 0;
        DialogSet set = dialogs();
        set.yes_no = [&](QWidget*, const std::string&, const std::string&, Icon, bool) -> bool {
            ++asked;
            throw ExpectationFailed("沒有備份時不該問要不要還原");
        };
        ScopedDialogs scoped(set);
        app.restore();
        // The backups are read on a task of their own; its answer comes through the pump.
        QElapsedTimer waited;
        waited.start();
        while (AppTesting::session(app).busy && waited.elapsed() < UNDO_OFFER_WAIT_MS) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        expect(asked == 0, "沒有備份時不該問要不要還原");
        expect(pc::contains(app.log_text(), "沒有可以還原"), "沒有備份時日誌沒有寫「沒有可以還原」");
    }
    {
        std::vector<Asked> asked;
        ScopedDialogs scoped(_recording_no(asked));
        // On the physical printer: a virtual one is refused before any question.
        const std::string kept = AppTesting::session(app).selected;
        if (!AppTesting::shown(app).empty())
            AppTesting::session(app).selected = AppTesting::shown(app).front();
        app.single(pc::RepairId::test_page);
        AppTesting::session(app).selected = kept;
        expect(asked.size() == 1 && asked[0].title == "列印測試頁", "測試頁沒有先問一次");
        expect(!AppTesting::session(app).busy, "回答否之後還在忙");
    }
    {
        std::vector<std::string> shown;
        DialogSet set = dialogs();
        set.information = [&](QWidget*, const std::string& title, const std::string&) {
            shown.push_back(title);
        };
        ScopedDialogs scoped(set);
        AppTesting::session(app).selected.clear();
        app.single(pc::RepairId::remove_printer);
        expect(shown == std::vector<std::string>{"移除這台印表機"}, "沒選印表機時沒有提示");
        expect(!AppTesting::session(app).busy, "沒選印表機卻開始執行了");
    }
    std::vector<Asked> asked;
    {
        ScopedDialogs scoped(_recording_no(asked));
        AppTesting::session(app).selected = "EPSON L4160 Series";
        app.single(pc::RepairId::remove_printer);
    }
    expect(!asked.empty() && asked[0].title == "移除這台印表機", "移除印表機沒有先問");
    expect(pc::contains(asked[0].text, "EPSON L4160 Series"), "移除的確認沒有寫出對象");
    expect(!asked[0].default_yes, "移除的確認應該預設「否」");
    expect(!AppTesting::session(app).busy, "回答否之後還在忙");
}

void _write_lines(const std::vector<std::string>& lines) {
    try {
        // Text mode: the system's line ends, as in the printed lines (CRLF on Windows).
        std::ofstream file(program_folder() / SELF_CHECK_RESULT_FILE, std::ios::trunc);
        for (const std::string& line : lines) file << line << '\n';
    } catch (...) {
        // The lines have been printed; the exit code does not depend on the file.
    }
}

}  // namespace

bool _window_checks(const pc::System& sys, const std::function<void(const std::string&)>& out) {
    bool passed = false;
    fs::path dir;
    try {
        dir = pc::make_temp_dir("corvelin_app_");
        pc::System own = sys;  // an empty backup folder of our own, and the PC's records beside it
        own.backup_dir = dir / "Corvelin" / "backups";
        own.records_dir = dir / "Corvelin";
        auto root = std::make_unique<QWidget>();
        root->hide();
        auto* app = new CorvelinApp(root.get(), false, real_backend(own));  // owned by root
        QApplication::processEvents();
        _check_drawing(*app);
        out("  ✔ 主畫面可建立、八項檢查列與印表機清單都畫得出來、A+ 重建後選取還在");
        _check_dialogs(*app);
        out("  ✔ 移除印表機：沒選就提示、選了會寫出對象並預設「否」（測試回答否，沒有執行）");
        QApplication::processEvents();
        AppTesting::stop_pump(*app);
        root.reset();
        passed = true;
    } catch (...) {
        out("  🚨 主畫面測試失敗：" + _repr());
    }
    if (!dir.empty()) pc::remove_tree(dir);
    return passed;
}

int self_check(const pc::System& sys, const pc::EvaluateFn& judge) {
    close_splash();
    std::vector<std::string> lines;
    auto out = [&lines](const std::string& text) {
        lines.push_back(text);
        std::cout << text << "\n" << std::flush;  // no console: nothing to do
    };
    out(SELF_CHECK_HEADER);
    const pc::SelfCheckResult logic = pc::self_check(sys, judge);
    for (const std::string& line : logic.lines) out(line);
    const bool window = _window_checks(sys, out);
    out(std::string(48, '='));
    const bool passed = logic.ok && window;
    out(std::string("總結：") + (passed ? "✅ 全部通過" : "🚨 有問題"));
    _write_lines(lines);
    return passed ? 0 : 1;
}

}  // namespace corvelin
