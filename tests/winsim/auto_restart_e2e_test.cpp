// The service control manager restarts a spooler the tool ended by force (its failure
// action, 60 s later; 1.5 s in the scenario's clock). A clear that outlasts that stops before
// it touches the files of a running spooler; one that ends sooner is not disturbed by it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "print_core/repair/repairs.h"
#include "print_core/snapshot/gather.h"
#include "print_core/spool/folder.h"
#include "print_core/spool/quarantine.h"
#include "print_core/spooler/marks.h"
#include "print_core/spooler/service.h"
#include "print_core/undo/undo.h"
#include "print_core/util/clock.h"
#include "print_core/util/text.h"
#include "root.h"
#include "sim_fixture.h"

namespace {

namespace fs = std::filesystem;
using print_core::contains;

class AutoRestartE2E : public winsim_test::SimRootTest {
protected:
    AutoRestartE2E() {
        sys.sleep = [](double) {};
    }
    std::vector<std::string> log_;
    print_core::LogFn log = [this](const std::string& m, print_core::LogTag t) {
        log_.push_back(std::string(print_core::tag_name(t)) + "|" + m);
    };
    std::string log_text() const { return print_core::join(log_, "\n"); }
    bool logged(const std::string& part) const {
        return std::any_of(log_.begin(), log_.end(), [&](const std::string& l) { return contains(l, part); });
    }

    // The spool files by name, in the spool folder or in the copies the clears kept.
    std::multiset<std::string> files_under(const fs::path& dir) const {
        std::multiset<std::string> names;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file() && print_core::is_spool_file_name(it->path().filename().string()))
                names.insert(it->path().filename().string());
        return names;
    }

    bool restarted_by_the_service_manager() const {
        const auto history = machine().history;
        return std::any_of(history.begin(), history.end(),
                           [](const std::string& h) { return contains(h, "failure action restarted the spooler"); });
    }
};

TEST_F(AutoRestartE2E, AClearThatOutlastsTheRestartStopsBeforeTouchingTheFilesOfARunningSpooler) {
    init("spooler_auto_restart");
    const std::multiset<std::string> before = files_under(root_.spool_dir());
    ASSERT_FALSE(before.empty());
    // The clear's own work before the first file moves (a slow backups folder, say) takes
    // longer than the restart's wait.
    sys.free_space = [](const fs::path&) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return std::optional<std::uintmax_t>{};
    };
    print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::clear_queue}),
                            print_core::gather(sys), log);

    EXPECT_TRUE(restarted_by_the_service_manager());
    EXPECT_TRUE(logged("err|\u3000✘ 清到一半列印服務又自己啟動了")) << log_text();
    EXPECT_EQ(files_under(root_.spool_dir()), before) << "nothing moved under a running spooler\n" << log_text();
    EXPECT_EQ(machine().spooler.status, "Running");
    // The forced end is the tool's own: noted where every account's check finds it.
    EXPECT_EQ(print_core::spooler_kills(sys.records_dir).size(), 1u);
}

TEST_F(AutoRestartE2E, AClearThatEndsBeforeTheRestartLosesNoDocumentToIt) {
    init("spooler_auto_restart");
    winsim::transact(root_, [](winsim::Machine& m) {
        m.spooler.restart_scale = 0.05;  // 3 s: room for a busy test machine
        return true;
    });
    const std::string stuck = "季報表.xlsx";
    print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::clear_queue}),
                            print_core::gather(sys), log);
    EXPECT_FALSE(logged("清到一半")) << log_text();
    EXPECT_FALSE(files_under(sys.backup_dir).empty()) << "the stuck document is kept\n" << log_text();
    // The restart comes later and finds the spooler running: nothing changes.
    std::this_thread::sleep_for(std::chrono::milliseconds(3300));
    EXPECT_EQ(print_core::spooler_status(sys), "Running");
    EXPECT_FALSE(restarted_by_the_service_manager());
    EXPECT_TRUE(print_core::restore_latest(sys, log, sys.backup_dir)) << log_text();
    const auto jobs = print_core::gather(sys).jobs;
    EXPECT_TRUE(std::any_of(jobs.begin(), jobs.end(), [&](const print_core::Job& j) { return j.doc == stuck; }))
        << "the undo brings the kept document back\n" << log_text();
    EXPECT_EQ(machine().spooler.status, "Running");
}

}  // namespace
