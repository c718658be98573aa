// A tiny child program for the runner tests. It acts by the name it was started under
// ("powershell.exe", "xdg-open") or else by its first argument.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "print_core/platform/process.h"

namespace {

void put(std::FILE* f, const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), f);
    std::fflush(f);
}

void sleep_seconds(int s) { std::this_thread::sleep_for(std::chrono::seconds(s)); }

// Prints every argument as "ARG <bytes>:<text>" so that the test can read back line feeds
// and blanks exactly.
int fake_powershell(int argc, char** argv) {
    put(stdout, "EXE=" + print_core::platform::executable_path() + "\n");
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        put(stdout, "ARG " + std::to_string(a.size()) + ":" + a + "\n");
    }
    const std::string script = argc > 1 ? argv[argc - 1] : "";
    if (script.find("WRITE-ERR") != std::string::npos) put(stderr, "ps-error\n");
    if (script.find("SLEEP") != std::string::npos) sleep_seconds(30);
    if (script.find("EXIT 7") != std::string::npos) return 7;
    return 0;
}

int fake_opener(int argc, char** argv) {
    const std::string target = argc > 1 ? argv[1] : "";
    if (target.find("bad") != std::string::npos) {
        put(stderr, "no handler for " + target + "\n");
        return 4;
    }
    if (target.find("silent-fail") != std::string::npos) return 3;
    return 0;
}

// Counts the pipes this process holds beyond its standard streams (Linux /proc).
int count_inherited_pipes() {
    namespace fs = std::filesystem;
    std::error_code ec;
    int pipes = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        const std::string name = entry.path().filename().string();
        if (name == "0" || name == "1" || name == "2") continue;
        std::error_code lec;
        if (fs::read_symlink(entry.path(), lec).string().rfind("pipe:", 0) == 0) ++pipes;
    }
    if (ec) return -1;
    return pipes;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string self = std::filesystem::path(argv[0]).filename().string();
    if (self == "powershell.exe") return fake_powershell(argc, argv);
    if (self == "xdg-open") return fake_opener(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "both" && argc > 3) {
        put(stdout, argv[2]);
        put(stderr, argv[3]);
        return 0;
    }
    if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
    if (mode == "sleep" && argc > 2) {
        sleep_seconds(std::atoi(argv[2]));
        return 0;
    }
    if (mode == "cjk") {
        put(stdout, "印表機 \xFF\xFE|\xA6\x4C");
        return 0;
    }
    if (mode == "flood" && argc > 2) {
        // Alternating chunks: a parent that drains only one pipe at a time stalls here.
        const std::size_t total = std::strtoull(argv[2], nullptr, 10);
        const std::string out_chunk(65536, 'o'), err_chunk(65536, 'e');
        for (std::size_t done = 0; done < total; done += out_chunk.size()) {
            put(stdout, out_chunk.substr(0, std::min(out_chunk.size(), total - done)));
            put(stderr, err_chunk.substr(0, std::min(err_chunk.size(), total - done)));
        }
        return 0;
    }
    if (mode == "grandchild") {
        // The shell's background job inherits our stdout and stderr and outlives us.
        if (std::system("sleep 3 &") != 0) return 98;
        put(stdout, "parent done\n");
        return 0;
    }
    if (mode == "exe") {
        put(stdout, "EXE=" + print_core::platform::executable_path());
        return 0;
    }
    if (mode == "pipes") {
        put(stdout, "pipes=" + std::to_string(count_inherited_pipes()));
        return 0;
    }
    put(stderr, "runner_child: unknown mode\n");
    return 99;
}
