// Helper of the crash test: stores backup items in a loop until it is killed. Each run of
// 40 items is one Backup, so the folder fills with files written over and over.
#include <cstdio>
#include <string>

#include "print_core/undo/undo.h"
#include "print_core/util/text.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: backup_writer FOLDER\n");
        return 2;
    }
    const std::string padding(300, 'x');  // documents of several pages make a kill mid-write likely
    std::fputs("ready\n", stdout);  // the test times its kill from here
    std::fflush(stdout);
    for (long run = 0;; ++run) {
        print_core::Backup b(print_core::u8path(argv[1]), print_core::Clock::now);
        for (int i = 0; i < 40; ++i) {
            print_core::ordered_json data;
            data["name"] = "印表機 " + std::to_string(run) + "-" + std::to_string(i) + " " + padding;
            data["paused"] = i % 2 == 0;
            data["offline"] = i % 3 == 0;
            b.add(print_core::BackupKind::printer, std::move(data));
        }
    }
}
