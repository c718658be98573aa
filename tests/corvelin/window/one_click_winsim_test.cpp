// The whole one-click repair from the window on a simulated PC: the real gather, runner
// and repairs against winsim, every question answered Yes.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include "corvelin/window/app.h"
#include "corvelin/window/app_testing.h"
#include "corvelin/window/dialogs.h"
#include "deck_ui/scale.h"
#include "print_core/util/clock.h"
#include "print_core/util/text.h"
#include "shared/qt_app.h"
#include "sim_fixture.h"

namespace {

using namespace corvelin;
namespace pc = print_core;

struct Question {
    std::string title;
    std::string text;
};

class WindowOnSimulatedPc : public winsim_test::SimRootTest {
protected:
    void SetUp() override {
        qt_app();
        deck_ui::_reset_scaling();
    }
    void TearDown() override {
        deck_ui::_reset_scaling();
        SimRootTest::TearDown();
    }
};

bool wait_until(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

TEST_F(WindowOnSimulatedPc, OneClickRepairOfAStuckQueueEndsWithFixed) {
    const auto& r = init("stuck_queue");
    winsim::transact(r, [](winsim::Machine& m) {
        m.faults.stop_wait_secs = 0;
        // The network printer on an address of its own, where no other test's `winsim serve`
        // listens (the end-to-end tests serve the scenarios' addresses side by side with this).
        for (winsim::Port& port : m.ports)
            if (port.host == "127.0.0.20") port.host = "127.0.0.250";
        m.hosts.erase("127.0.0.20");
        m.hosts["127.0.0.250"].state = "up";
        return true;
    });
    sys.sleep = [](double) {};

    std::vector<Question> asked;
    std::vector<std::string> notices;
    DialogSet set;
    set.yes_no = [&](QWidget*, const std::string& title, const std::string& text, Icon, bool) {
        asked.push_back({title, text});
        return true;
    };
    set.information = set.warning = [&](QWidget*, const std::string& title, const std::string&) {
        notices.push_back(title);
    };
    ScopedDialogs scoped(set);

    QWidget root;
    auto* app = new CorvelinApp(&root, false, real_backend(sys));
    app->fix();
    // Check, plan, run, check again, "fixed" question, test page: two questions, then idle.
    ASSERT_TRUE(wait_until([&] {
        return asked.size() == 2 && !AppTesting::session(*app).busy && AppTesting::q(*app)->size() == 0;
    })) << app->log_text();
    AppTesting::stop_pump(*app);

    EXPECT_EQ(asked[0].title, "一鍵修復");
    EXPECT_TRUE(pc::contains(asked[0].text, "\u30001. 清除卡住的列印工作")) << asked[0].text;
    EXPECT_EQ(asked[1].title, "一鍵修復");
    EXPECT_TRUE(pc::starts_with(asked[1].text, "修好了 ✔\n\n")) << asked[1].text;
    EXPECT_TRUE(notices.empty());

    const std::string log = app->log_text();
    EXPECT_TRUE(pc::contains(log, "▶ 清除卡住的列印工作")) << log;
    // Without `winsim serve` the network Brother answers ping only: a warning left, so the
    // result is fixed in amber, never a green ✅.
    EXPECT_TRUE(pc::contains(log, "⚠️ 電腦這邊修好了，還有要注意的：")) << log;
    EXPECT_FALSE(pc::contains(log, "✅")) << log;
    EXPECT_TRUE(pc::contains(log, "▶ 列印測試頁")) << log;
    EXPECT_FALSE(pc::contains(log, "出錯")) << log;
    for (const auto& c : AppTesting::session(*app).checks)
        EXPECT_NE(c.state, print_core::CheckState::fail) << c.key << " " << c.detail;
    EXPECT_FALSE(AppTesting::shown(*app).empty());
}

}  // namespace
