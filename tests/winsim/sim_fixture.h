// A fresh sim root per test, used as SystemRoot, so the product's real runner starts the
// winsim program under the names Windows would.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "print_core/platform/env.h"
#include "print_core/system/system.h"
#include "root.h"
#include "scenario.h"

namespace winsim_test {

namespace fs = std::filesystem;

inline fs::path fresh_dir(const std::string& tag) {
    static std::atomic<int> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path p = fs::temp_directory_path() /
                 ("winsim-" + tag + "-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    fs::create_directories(p);
    return p;
}

class SimRootTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (!root_.root.empty()) {
            std::error_code ec;
            fs::remove_all(root_.root, ec);
        }
    }

    // Lays out the scenario and points SystemRoot at it.
    const winsim::SimRoot& init(const std::string& scenario) {
        if (!root_.root.empty()) fs::remove_all(root_.root);
        root_ = winsim::init_root(fresh_dir(scenario), scenario, WINSIM_EXE);
        print_core::platform::set_env("SystemRoot", root_.root.string());
        sys.backup_dir = root_.root / "appdata" / "Corvelin" / "backups";  // backups stay inside
        sys.records_dir = root_.root / "ProgramData" / "Corvelin";         // the PC's records too
        return root_;
    }

    winsim::Machine machine() const { return winsim::load_machine(root_); }

    int transcript_count() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(root_.transcript_dir()))
            n += e.path().extension() == ".ps1";
        return n;
    }

    winsim::SimRoot root_;
    // The machine the tests hand the core: the real runner, which finds the sim root through
    // SystemRoot, and the folders inside the root once init has laid it out.
    print_core::System sys = print_core::real_system();
};

}  // namespace winsim_test
