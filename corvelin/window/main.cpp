// The program: everything happens in corvelin::run.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "corvelin/window/start.h"

int main(int argc, char** argv) {
    const int code = corvelin::run(argc, argv);
    // Background threads (a late network probe, a hung PowerShell) never hold the process
    // open, and must not meet static objects being destroyed under them: the process ends
    // here without running destructors or atexit handlers. std::_Exit, not quick_exit,
    // which MinGW-w64's C++ library lacks; nothing registers at_quick_exit handlers.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(code);
}
