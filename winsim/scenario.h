// Scenarios: JSON descriptions of a PC (winsim/scenarios/*.json, built into the program),
// and `winsim init`, which lays out a sim root from one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "root.h"

namespace winsim {

struct ScenarioInfo {
    std::string name;
    std::string summary;
};

std::vector<ScenarioInfo> list_scenarios();

// A built-in scenario by name, or a scenario file by path. Throws when there is none.
nlohmann::json load_scenario(const std::string& name_or_path);

// Lays out ROOT from the scenario: the program under its four names in System32, the spool
// folder with the scenario's job and leftover files, and winsim/machine.json. An existing
// sim root there is replaced; any other non-empty folder is refused.
SimRoot init_root(const std::filesystem::path& root, const std::string& scenario,
                  const std::filesystem::path& program);

// A dotted IPv4 address: four decimal parts of at most three digits, each 0 to 255.
bool is_ipv4(const std::string& address);

// Addresses winsim hands out and listens on: 127.x.y.z only.
bool is_loopback_v4(const std::string& address);

}  // namespace winsim
