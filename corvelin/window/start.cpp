// Start-up in its order: mode, splash, rights, window, event loop.
#include "start.h"
#include "start_testing.h"

#include <QApplication>
#include <QWidget>
#include <iostream>

#include "corvelin/core/console_report.h"
#include "corvelin/core/entry.h"
#include "corvelin/window/app.h"
#include "corvelin/window/dialogs.h"
#include "corvelin/window/self_check.h"
#include "corvelin/window/splash.h"
#include "print_core/platform/console.h"
#include "print_core/platform/env.h"
#include "print_core/platform/process.h"
#include "print_core/platform/session.h"

namespace corvelin {

namespace platform = print_core::platform;

void _refuse() {
    QWidget hidden_root;  // the box needs an owner; it is never shown itself
    show_error(&hidden_root, REFUSAL_TITLE, refusal_text());
}

namespace {

int _self_check_mode(const print_core::System& sys, const print_core::EvaluateFn& judge, int argc,
                     char** argv) {
    platform::attach_console();
    // No display: Qt's offscreen platform, so the mode also runs on a server.
    if (!platform::has_display() && !platform::get_env("QT_QPA_PLATFORM"))
        platform::set_env("QT_QPA_PLATFORM", "offscreen");
    platform::prepare_gui_toolkit();
    QApplication app(argc, argv);
    install_qt_translation();
    show_splash();
    return corvelin::self_check(sys, judge);
}

int _window_mode(const print_core::System& sys, const std::vector<std::string>& args, int argc, char** argv) {
    if (!platform::has_display() && !platform::get_env("QT_QPA_PLATFORM")) {
        platform::attach_console();
        std::cerr << "沒有可以顯示視窗的桌面（DISPLAY 沒有設定）。\n"
                     "請在桌面環境執行，或用 --check 看文字報告、--fix 在主控台修復。"
                  << std::endl;
        return 1;
    }
    platform::prepare_gui_toolkit();
    QApplication app(argc, argv);
    install_qt_translation();
    show_splash();
    Elevation how;
    how.refuse = _refuse;
    how.before_prompt = close_splash;
    if (!require_admin(args, how)) return 0;
    QWidget root;
    new CorvelinApp(&root, true, real_backend(sys));  // owned by root; starts the pump and the first check
    close_splash();
    root.show();
    QApplication::exec();
    return 0;
}

}  // namespace

int run(int argc, char** argv) { return run(argc, argv, print_core::evaluate); }

int run(int argc, char** argv, const print_core::EvaluateFn& judge) {
    const std::vector<std::string> args = platform::utf8_args(argc, argv);
    program_folder();  // fixed before anything else, as APP_TITLE is
    print_core::set_run_as(run_as_from(args));
#ifdef _WIN32
    constexpr bool windows = true;
#else
    constexpr bool windows = false;
#endif
    const Request request = read_command_line(args, Program::window, windows);
    const print_core::System sys = print_core::real_system();
    switch (request.wanted) {
    case Wanted::window:
        return _window_mode(sys, args, argc, argv);
    case Wanted::self_check:
        return _self_check_mode(sys, judge, argc, argv);
    case Wanted::use_cli:
        // A window program: cmd.exe does not wait for it, so it only says where to go.
        platform::attach_console();
        std::cerr << use_cli_text() << std::flush;
        return EXIT_USAGE;
    default:
        // The usage text names the program that takes the console flags here.
        platform::attach_console();
        return console_program(sys, args, request, windows ? Program::cli : Program::window,
                               {std::cout, std::cerr, std::cin});
    }
}

}  // namespace corvelin
