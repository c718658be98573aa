/*
 * Turns the policy fields of the facts into a list of switched-off repair keys and takes those out
 * of an evaluation's plan. The single-key check and the plan filter both use that list, so they
 * agree for the same facts.
 */
#include "policy.h"

#include <algorithm>

#include "text.h"

namespace print_core {

namespace {

// The repair keys DisabledRepairs names, lower case.
std::vector<std::string> _named(const std::vector<std::string>& values) {
    std::vector<std::string> keys;
    for (const std::string& value : values) {
        std::string key;
        // The added space ends the last key: "A, b" gives "a" and "b", and the empty piece after
        // the comma is dropped.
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

std::vector<std::string> forbidden_repairs(const Facts& f) {
    const std::vector<std::string> named = _named(f.policy_disabled);
    std::vector<std::string> keys;
    // Walking the catalogue sets the order and ignores names it lacks. Names arrive in lower case,
    // so a catalogue key with capitals would not match them.
    for (const Repair& r : repair_catalogue()) {
        const bool off = std::find(named.begin(), named.end(), r.key) != named.end() ||
                         (f.policy_never_remove && r.key == "remove_printer") ||
                         (f.policy_never_default && r.key == "set_default");
        if (off) keys.push_back(r.key);
    }
    return keys;
}

bool repair_forbidden(const Facts& f, std::string_view key) {
    const std::vector<std::string> keys = forbidden_repairs(f);
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::string forbidden_text(const Repair& r) { return "此電腦的管理者停用了「" + r.name + "」"; }

Evaluation apply_policy(const Facts& f, Evaluation e) {
    const std::vector<std::string> off = forbidden_repairs(f);
    if (off.empty()) return e;
    std::vector<std::string> plan;
    std::string lines;  // a paragraph of their own after the verdict
    for (std::string& key : e.plan) {
        if (std::find(off.begin(), off.end(), key) == off.end()) {
            plan.push_back(std::move(key));
            continue;
        }
        lines += "\n" + forbidden_text(find_repair(key));
    }
    // Each line begins with a newline, so one more leaves a blank line after the verdict. With
    // nothing removed, the verdict stays as it was.
    if (!lines.empty()) e.verdict += "\n" + lines;
    e.plan = std::move(plan);
    return e;
}

}  // namespace print_core
