// corvelin-cli: the console report as a console program of its own (the console subsystem
// on Windows, so cmd.exe waits for it, sees its exit code and leaves it the keyboard).
// Built without Qt: nothing here or in what it links draws a window.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "corvelin/core/console_report.h"
#include "print_core/platform/console.h"
#include "print_core/platform/process.h"

int main(int argc, char** argv) {
    namespace platform = print_core::platform;
    platform::use_console_streams();
    const std::vector<std::string> args = platform::utf8_args(argc, argv);
    corvelin::program_folder();  // fixed before anything else, as in the window program
    print_core::set_run_as(corvelin::run_as_from(args));
    const corvelin::Request request = corvelin::read_command_line(args, corvelin::Program::cli, false);
    const print_core::System sys = print_core::real_system();
    const int code = corvelin::console_program(sys, args, request, corvelin::Program::cli,
                                               {std::cout, std::cerr, std::cin});
    // As in the window program: background threads (a late network probe) must not meet
    // static objects being destroyed, so the process ends without running destructors.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(code);
}
