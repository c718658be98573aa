// The logic half of the built-in self-check: diagnosis, classification, spool-folder
// cleaning and backups, on sample data, with no window and no process started.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "print_core/diagnosis/diagnosis.h"
#include "print_core/model/facts.h"

namespace print_core {

struct SelfCheckResult {
    bool ok = true;
    std::vector<std::string> lines;  // "  ✔ message" / "  🚨 message"
};

SelfCheckResult self_check();

// The sample snapshot of the self-check, which its window half judges too: the EPSON on
// USB as the default plus the PDF printer, nothing queued; and a job stuck in error.
Facts _fake(const std::function<void(Facts&)>& changes = {});
Job _sample_job(const std::function<void(Job&)>& changes = {});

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
