// The logic half of the built-in self-check: diagnosis, classification, spool-folder
// cleaning and backups, on sample data, with no window and no process started.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "facts.h"

namespace print_core {

struct SelfCheckResult {
    bool ok = true;
    std::vector<std::string> lines;  // "  ✔ message" / "  🚨 message"
};

SelfCheckResult self_check();

// Sample data: a printer and a snapshot that changes adjust.
Printer _p(const std::string& name, const std::function<void(Printer&)>& changes = {});
Facts _fake(const std::function<void(Facts&)>& changes = {});
Job _sample_job(const std::function<void(Job&)>& changes = {});
Port _sample_network_port();

}  // namespace print_core
