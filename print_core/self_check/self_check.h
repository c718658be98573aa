// The logic half of the built-in self-check: diagnosis, classification, spool-folder
// cleaning and backups, on sample data, with no window and no process started.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "print_core/diagnosis/diagnosis.h"
#include "print_core/model/facts.h"
#include "print_core/system/system.h"

namespace print_core {

struct SelfCheckResult {
    bool ok = true;
    std::vector<std::string> lines;  // "  ✔ message" / "  🚨 message"
};

// The diagnosis the logic checks judge with; tests give a faulty one to watch the
// self-check catch it.
using EvaluateFn = std::function<Evaluation(const Facts&)>;

// The checks, judged by `judge` (evaluate when not given). The backups are kept in a folder
// of the self-check's own, named by the System's clock; nothing is run on the System.
SelfCheckResult self_check(const System& sys);
SelfCheckResult self_check(const System& sys, const EvaluateFn& judge);

// The sample snapshot of the self-check, which its window half judges too: the EPSON on
// USB as the default plus the PDF printer, nothing queued; and a job stuck in error.
Facts sample_facts(const std::function<void(Facts&)>& changes = {});
Job sample_job(const std::function<void(Job&)>& changes = {});

// The exception being handled as its kind and text, such as runtime_error('boom').
// Call only inside a catch block.
std::string error_repr();

}  // namespace print_core
