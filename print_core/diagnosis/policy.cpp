/*
 * Turns the snapshot's policy values into a list of forbidden repairs and strikes those from a
 * finished evaluation. apply_policy runs on a verdict already put in words, so a problem stays
 * named there while its repair drops out of the plan; the check results pass through unchanged.
 * The list is worked out from Facts on each call, and nothing is kept between calls.
 */
#include "policy.h"

#include <algorithm>

#include "print_core/util/text.h"

namespace print_core {

namespace {

// The repair keys DisabledRepairs names, lower case.
std::vector<std::string> _named(const std::vector<std::string>& values) {
    std::vector<std::string> keys;
    for (const std::string& value : values) {
        std::string key;
        // The added blank ends the last key: "Set_Default;;clear_queue" gives set_default and
        // clear_queue, and the empty piece between the semicolons is dropped.
        for (char c : value + " ") {
            if (c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                if (!key.empty()) keys.push_back(ascii_lower(key));
                key.clear();
            } else {
                key += c;
            }
        }
    }
    return keys;
}

}  // namespace

std::vector<RepairId> forbidden_repairs(const Facts& f) {
    const std::vector<std::string> named = _named(f.policy_disabled);
    std::vector<RepairId> ids;
    for (const Repair& r : repair_catalogue()) {
        const bool off = std::find(named.begin(), named.end(), to_string(r.id)) != named.end() ||
                         (f.policy_never_remove && r.id == RepairId::remove_printer) ||
                         (f.policy_never_default && r.id == RepairId::set_default);
        if (off) ids.push_back(r.id);
    }
    return ids;
}

bool repair_forbidden(const Facts& f, RepairId id) {
    const std::vector<RepairId> ids = forbidden_repairs(f);
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::string forbidden_text(const Repair& r) { return "此電腦的管理者停用了「" + r.name + "」"; }

Evaluation apply_policy(const Facts& f, Evaluation e) {
    const std::vector<RepairId> off = forbidden_repairs(f);
    if (off.empty()) return e;
    std::vector<RepairId> plan;
    std::string lines;  // a paragraph of their own after the verdict
    for (RepairId id : e.plan) {
        if (std::find(off.begin(), off.end(), id) == off.end()) {
            plan.push_back(id);
            continue;
        }
        lines += "\n" + forbidden_text(find_repair(id));
    }
    // Each line already starts with a break, so one more leaves a blank line below the verdict.
    if (!lines.empty()) e.verdict += "\n" + lines;
    e.plan = std::move(plan);
    return e;
}

}  // namespace print_core
