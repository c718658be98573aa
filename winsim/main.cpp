// winsim: one program that acts by the name it was started under. Under powershell.exe,
// ping, taskkill and xdg-open it is that program of the simulated PC; under any other
// name it is the `winsim` tool that lays out, shows and changes the simulated PC.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli.h"
#include "os.h"
#include "print_core/util/text.h"
#include "programs.h"

namespace {

std::string _program_name(const std::string& argv0) {
    std::string base = argv0.substr(argv0.find_last_of("/\\") + 1);
    base = print_core::ascii_lower(base);
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".exe") == 0) base.resize(base.size() - 4);
    return base;
}

void _write(std::FILE* f, const std::string& s) {
    if (!s.empty()) std::fwrite(s.data(), 1, s.size(), f);
    std::fflush(f);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> all = winsim::os::utf8_args(argc, argv);
    std::string argv0 = all.empty() ? "winsim" : all.front();
    std::vector<std::string> args(all.begin() + (all.empty() ? 0 : 1), all.end());
    std::string name = _program_name(argv0);
    winsim::os::binary_stdio();
    try {
        winsim::Output o;
        if (name == "powershell")
            o = winsim::powershell_main(argv0, args);
        else if (name == "ping")
            o = winsim::ping_main(argv0, args);
        else if (name == "taskkill")
            o = winsim::taskkill_main(argv0, args);
        else if (name == "xdg-open")
            o = winsim::xdg_open_main(argv0, args);
        else
            return winsim::winsim_main(args);
        _write(stdout, o.out);
        _write(stderr, o.err);
        return o.code;
    } catch (const std::exception& e) {
        _write(stderr, std::string("winsim: ") + e.what() + "\n");
        return 1;
    }
}
