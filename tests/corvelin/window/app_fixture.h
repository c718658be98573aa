// A window on a scripted core: a fake gather, a recording repair runner, a backup folder
// of the test's own and every dialog recorded and answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corvelin/window/app.h"
#include "corvelin/window/app_testing.h"
#include "corvelin/window/dialogs.h"
#include "deck_ui/scale.h"
#include "print_core/system/system.h"
#include "print_core/util/temp_dir.h"
#include "print_core/util/text.h"
#include "shared/qt_app.h"
#include "shared/sample_facts.h"

struct Asked {
    std::string op;  // "information", "warning", "error", "yes_no"
    std::string title;
    std::string text;
    corvelin::Icon icon = corvelin::Icon::information;
    bool default_yes = true;
};

// Records every dialog; questions are answered from `answers`, then `default_answer`.
struct DialogRecorder {
    std::vector<Asked> asked;
    std::deque<bool> answers;
    bool default_answer = false;
    std::function<void()> while_open;  // runs inside each dialog, as a modal loop would

    corvelin::DialogSet set() {
        corvelin::DialogSet d;
        auto notice = [this](const char* op) {
            return [this, op](QWidget*, const std::string& t, const std::string& x) {
                asked.push_back(
                    {op, t, x,
                     op == std::string("warning") ? corvelin::Icon::warning : corvelin::Icon::information,
                     true});
                if (while_open) while_open();
            };
        };
        d.information = notice("information");
        d.note = notice("note");
        d.warning = notice("warning");
        d.error = notice("error");
        d.yes_no = [this](QWidget*, const std::string& t, const std::string& x, corvelin::Icon icon,
                          bool def) {
            asked.push_back({"yes_no", t, x, icon, def});
            if (while_open) while_open();
            if (answers.empty()) return default_answer;
            bool a = answers.front();
            answers.pop_front();
            return a;
        };
        return d;
    }
};

// What the scripted core was asked to do.
struct CoreLog {
    std::mutex mutex;
    std::vector<std::vector<std::string>> runs;  // keys of each repair run
    std::vector<std::string> targets;
    std::atomic<int> gathers{0};
    std::atomic<int> restores{0};

    std::size_t run_count() {
        std::lock_guard lock(mutex);
        return runs.size();
    }
};

// Processes events until `done` holds or 20 s pass (the tasks here take milliseconds).
inline bool wait_until(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 20000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        qt_app();
        deck_ui::_reset_scaling();
        dir = print_core::make_temp_dir("corvelin_gui_");
        next_facts = sample::base();
        scoped = std::make_unique<corvelin::ScopedDialogs>(dialogs.set());
    }

    void TearDown() override {
        scoped.reset();
        if (root) {
            if (app) corvelin::AppTesting::stop_pump(*app);
            delete root;
        }
        print_core::remove_tree(dir);
        deck_ui::_reset_scaling();
    }

    // gather gives `next_facts` (or throws `gather_error`); the progress texts first.
    corvelin::Backend fake_backend() {
        corvelin::Backend b;
        // The check task's own reads (an interrupted repair, the lock) in the test's folder.
        b.system = print_core::real_system();
        b.system.backup_dir = dir / "Corvelin" / "backups";
        b.system.records_dir = dir / "Corvelin";
        b.gather = [this](const std::function<void(const std::string&)>& progress) {
            ++core.gathers;
            for (const std::string& p : progress_texts) progress(p);
            while (hold) QThread::msleep(2);
            if (gather_error) throw std::runtime_error(*gather_error);
            std::lock_guard lock(core.mutex);
            return facts_after_run && !core.runs.empty() ? *facts_after_run : next_facts;
        };
        b.run_repairs = [this](const print_core::RepairSteps& steps, const print_core::Facts&,
                               const print_core::LogFn& log, const std::string& target,
                               const print_core::AskFn& agree_to_delete) {
            std::vector<std::string> keys;
            for (const print_core::Repair& r : steps) keys.emplace_back(print_core::to_string(r.id));
            {
                std::lock_guard lock(core.mutex);
                core.runs.push_back(keys);
                core.targets.push_back(target);
            }
            while (hold) QThread::msleep(2);
            if (run_error) throw std::runtime_error(*run_error);
            if (run_asks) log(agree_to_delete(*run_asks) ? "answer=yes" : "answer=no", print_core::LogTag::dim);
            auto backup = std::make_shared<print_core::Backup>(dir / "backups", print_core::Clock::now);
            for (const std::string& k : keys) log("▶ " + k, print_core::LogTag::cmd);
            if (run_saves) backup->add(print_core::BackupKind::spooler, {{"start", "Disabled"}});
            return print_core::RepairsOutcome{backup, {}};
        };
        b.restore_latest = [this](const print_core::LogFn& log) {
            ++core.restores;
            log("\u3000✔ restored", print_core::LogTag::ok);
            return true;
        };
        b.latest_backup = [this] { return print_core::latest_backup(dir / "backups"); };
        return b;
    }

    // The window on `screen` (Qt's first screen when null).
    corvelin::CorvelinApp& make(bool auto_check = false, QScreen* screen = nullptr) {
        root = new QWidget;
        if (screen) root->setScreen(screen);
        app = new corvelin::CorvelinApp(root, auto_check, fake_backend());
        corvelin::AppTesting::now(*app) = [this] { return clock_now; };
        return *app;
    }

    // Moves the window's clock on (its busy seconds, the age of the last check).
    void advance(std::chrono::seconds s) { clock_now += s; }

    // Draws a snapshot the way a finished check does, without a task.
    void show_snapshot(const print_core::Facts& f) {
        corvelin::AppTesting::on_diag(*app, f, corvelin::CheckFor::report);
    }

    bool idle() {
        return wait_until([this] {
            return !corvelin::AppTesting::session(*app).busy && corvelin::AppTesting::q(*app)->size() == 0;
        });
    }

    std::filesystem::path dir;
    DialogRecorder dialogs;
    std::unique_ptr<corvelin::ScopedDialogs> scoped;
    CoreLog core;
    print_core::Facts next_facts;
    std::optional<print_core::Facts> facts_after_run;  // what gather gives once a run was made
    std::vector<std::string> progress_texts;
    std::optional<std::string> gather_error;
    std::optional<std::string> run_error;
    bool run_saves = false;
    std::optional<std::string> run_asks;  // a question the run puts to the person
    std::atomic<bool> hold{false};  // gather and run_repairs wait while it is set
    std::chrono::steady_clock::time_point clock_now = std::chrono::steady_clock::now();
    QWidget* root = nullptr;
    corvelin::CorvelinApp* app = nullptr;
};
