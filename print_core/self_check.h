// The logic half of the built-in self-check: diagnosis, classification, spool-folder
// cleaning and backups, on sample data, with no window and no process started.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "diagnosis.h"
#include "facts.h"

namespace print_core {

struct SelfCheckResult {
    bool ok = true;
    std::vector<std::string> lines;  // "  ✔ message" / "  🚨 message"
};

SelfCheckResult self_check();

// One result line: two blanks, "✔" or "🚨", a blank, the message.
std::string _result_line(bool passed, const std::string& message);

// Sample data: a printer and a snapshot that changes adjust.
Printer _p(const std::string& name, const std::function<void(Printer&)>& changes = {});
Facts _fake(const std::function<void(Facts&)>& changes = {});
Job _sample_job(const std::function<void(Job&)>& changes = {});
Port _sample_network_port();

// A new empty folder in the system's temporary folder whose name begins with `prefix`.
// Throws std::filesystem::filesystem_error when none can be made.
std::filesystem::path _make_temp_dir(const std::string& prefix);
// Removes a folder and everything in it; errors are ignored.
void _remove_tree(const std::filesystem::path& dir) noexcept;

// The exception being handled as its kind and text, such as runtime_error('boom').
// Call only inside a catch block.
std::string _error_repr();

// Test seam: replaces the diagnosis that the logic checks judge with, for the lifetime of
// the object, so that tests can watch the self-check catch a faulty rule. Not reachable
// from the command line.
using EvaluateFn = std::function<Evaluation(const Facts&)>;
class ScopedSelfCheckEvaluate {
public:
    explicit ScopedSelfCheckEvaluate(EvaluateFn fn);
    ~ScopedSelfCheckEvaluate();
    ScopedSelfCheckEvaluate(const ScopedSelfCheckEvaluate&) = delete;
    ScopedSelfCheckEvaluate& operator=(const ScopedSelfCheckEvaluate&) = delete;

private:
    EvaluateFn saved_;
};

}  // namespace print_core
