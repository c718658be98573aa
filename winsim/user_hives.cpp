#include "user_hives.h"

#include <vector>

#include "print_core/snapshot/person_printers.h"
#include "print_core/util/text.h"
#include "snapshot.h"
#include "spool.h"

namespace winsim {

using nlohmann::ordered_json;

namespace {

// Win32_UserAccount with a Name (and Domain) filter: WQL compares strings without regard
// to case; without a Domain every account of that name answers, and the script takes the
// SID only when exactly one does.
// https://learn.microsoft.com/windows/win32/cimwin32prov/win32-useraccount
std::vector<const UserHive*> _accounts(const Machine& m, const std::string& account) {
    const std::size_t cut = account.find('\\');
    const std::string domain = cut == std::string::npos ? "" : account.substr(0, cut);
    const std::string name = cut == std::string::npos ? account : account.substr(cut + 1);
    std::vector<const UserHive*> found;
    for (const UserHive& h : m.user_hives) {
        const std::size_t at = h.account.find('\\');
        const std::string d = at == std::string::npos ? "" : h.account.substr(0, at);
        const std::string n = at == std::string::npos ? h.account : h.account.substr(at + 1);
        if (!same_name(n, name)) continue;
        if (!domain.empty() && !same_name(d, domain)) continue;
        found.push_back(&h);
    }
    return found;
}

}  // namespace

ordered_json person_record(const Machine& m, const SimRoot& r, const std::string& account, TimePoint at) {
    ordered_json o = {{"sid", ""},
                      {"error", ""},
                      {"device", ""},
                      {"legacy_default", -1},
                      {"printers", ordered_json::array()},
                      {"jobs", ordered_json::array()}};
    const std::vector<const UserHive*> found = _accounts(m, account);
    if (found.size() != 1) {
        o["error"] = "accounts found: " + std::to_string(found.size());
        return o;
    }
    const UserHive& h = *found.front();
    // Only a logged-on user's hive is loaded under HKEY_USERS; Test-Path says so.
    if (!h.loaded) {
        o["error"] = "hive not loaded: " + h.sid;
        return o;
    }
    o["sid"] = h.sid;
    o["device"] = h.device.value_or("");
    o["legacy_default"] = h.legacy_default.value_or(-1);
    SpoolListing spool = list_spool(r.spool_dir());
    for (const Printer& p : h.connections) {
        // Get-Printer -ComputerName goes through this PC's spooler to the server that shares
        // the printer: with either of them not answering, the job ends unfinished.
        const bool answers = spooler_answers(m) && !server_down(m, p) && p.queue_error.empty();
        o["printers"].push_back({{"name", p.name},
                                 {"status", answers ? status_text(p) : ""},
                                 {"port", answers ? p.port : ""},
                                 {"driver", answers ? p.driver : ""},
                                 {"type", "Connection"},
                                 {"default", false},
                                 {"offline", false},
                                 {"unanswered", !answers},
                                 {"person", true}});
        if (!answers) continue;
        for (const auto& j : spool.jobs) {
            if (!same_name(j.printer, p.name)) continue;
            auto t = parse_local(j.submitted);
            o["jobs"].push_back({{"printer", p.name},
                                 {"doc", j.document},
                                 {"status", j.status},
                                 {"submitted", t ? local_text(*t, true) : ""},
                                 {"age", t ? seconds_between(*t, at) : -1},
                                 {"id", j.id}});
        }
    }
    return o;
}

std::string person_line(const Machine& m, const SimRoot& r, const std::string& account, TimePoint at) {
    return std::string(print_core::PERSON_MARKER) + ps_compact_json(person_record(m, r, account, at)) +
           "\r\n";
}

}  // namespace winsim
