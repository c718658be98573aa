// A sim root: the folder that stands for %SystemRoot% of the simulated PC, and the
// locked read-modify-write of its machine.json.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "machine.h"

namespace winsim {

struct SimRoot {
    std::filesystem::path root;

    std::filesystem::path system32() const { return root / "System32"; }
    std::filesystem::path powershell() const;
    std::filesystem::path spool_dir() const { return system32() / "spool" / "PRINTERS"; }
    std::filesystem::path state_dir() const { return root / "winsim"; }
    std::filesystem::path machine_file() const { return state_dir() / "machine.json"; }
    std::filesystem::path lock_file() const { return state_dir() / "machine.lock"; }
    std::filesystem::path transcript_dir() const { return state_dir() / "transcript"; }
};

// The sim root a faked program belongs to: the nearest folder above the program path
// (`argv0`) holding winsim/machine.json, else %SystemRoot% when that holds one.
std::optional<SimRoot> find_root(const std::string& argv0);

// A root given on the command line; throws when it holds no machine.
SimRoot open_root(const std::string& path);

// Reads the machine under the lock.
Machine load_machine(const SimRoot& r);

// The machine's host table, all a ping needs, read without taking the lock: writers
// replace machine.json in one step, so this sees one whole state, old or new, and never
// queues behind a script that holds the lock. Falls back to the locked read when the file
// cannot be opened at that moment. The rest of the machine (hundreds of printers and jobs
// in a large office) is scanned but not built.
std::map<std::string, Host> view_hosts(const SimRoot& r);

// Under the lock: reads the machine, calls `change`, and when it returns true writes the
// machine back (to a temporary file that then replaces machine.json in one step). The
// spool folder may be changed inside `change` as well: it is guarded by the same lock.
void transact(const SimRoot& r, const std::function<bool(Machine&)>& change);

// Writes the machine without locking (init, before anybody else can see the root).
void write_machine(const SimRoot& r, const Machine& m);

}  // namespace winsim
