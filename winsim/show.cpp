// `winsim show`: the machine as a person playing the printer side wants to see it.
#include <algorithm>
#include <sstream>

#include "cli.h"
#include "clock.h"
#include "print_core/model/facts.h"
#include "print_core/util/text.h"
#include "spool.h"

namespace winsim {

namespace {

// Columns on a terminal: East Asian wide characters take two.
std::size_t _width(const std::string& s) {
    // Counts decoded code points, not bytes, so "A中" comes to 1 + 2 = 3 columns. Anything outside
    // the listed ranges counts as one.
    std::size_t w = 0;
    for (char32_t c : print_core::utf8_to_u32(s)) {
        bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                    (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
        w += wide ? 2 : 1;
    }
    return w;
}

// Text that fills or overruns the column still gets one space, so two fields never run together;
// that row then shifts to the right. "abc" padded to 5 gets two spaces, padded to 3 it gets one.
std::string _pad(const std::string& s, std::size_t width) {
    std::size_t n = _width(s);
    return n >= width ? s + " " : s + std::string(width - n, ' ');
}

// The limit is in characters, not columns, so wide text can still take more room than n. The
// ellipsis counts towards n: with n = 24, a name of 30 characters keeps its first 23. n must be at
// least 1, as n - 1 is unsigned and would wrap.
std::string _cut(const std::string& s, std::size_t n) {
    return print_core::char_count(s) <= n ? s : print_core::first_chars(s, n - 1) + "…";
}

// Units step by 1024: 1000 stays "1000 B" and 1536 becomes "1.5 KB".
std::string _bytes(std::int64_t n) {
    char buf[32];
    if (n < 1024) return std::to_string(n) + " B";
    std::snprintf(buf, sizeof buf, n < 1024 * 1024 ? "%.1f KB" : "%.1f MB",
                  n < 1024 * 1024 ? n / 1024.0 : n / (1024.0 * 1024.0));
    return buf;
}

// At most one of the "hung" lines can appear, since each tests the same field for a different
// value; the Stop-Service fault can join it. join writes its separator only between entries, so
// the first "fault:" prefix is added by hand.
std::string _spooler(const Machine& m) {
    std::string s = m.spooler.status + ", start type " + m.spooler.start;
    std::vector<std::string> faults;
    if (m.faults.hung == "printer_list")
        faults.push_back("hung: printer and queue reads fail (\"" + m.faults.hung_error + "\")");
    if (m.faults.hung == "no_answer") faults.push_back("hung: the spooler answers no call (the snapshot's probe runs out)");
    if (m.faults.hung == "snapshot")
        faults.push_back("hung: the snapshot query sleeps " + std::to_string(m.faults.hang_secs) + " s");
    if (m.faults.stop_hangs)
        faults.push_back("Stop-Service hangs (StopPending until taskkill /F /IM spoolsv.exe)");
    return s + (faults.empty() ? ""
                               : "\n                  fault: " +
                                     print_core::join(faults, "\n                  fault: "));
}

std::string _default_line(const Machine& m) {
    const Printer* d = default_printer(m);
    std::string s = d ? d->name : "(none)";
    // With no default printer found, the Device value may still name one. Showing it tells a stale
    // registry entry from no entry at all.
    if (!d && m.registry.device)
        s += "  (Device names \"" + device_printer(*m.registry.device) + "\", not installed)";
    // The value has three cases: absent, 0 (Windows manages the default) and any other number (it
    // does not).
    if (!m.registry.legacy_default) return s + "   LegacyDefaultPrinterMode: not set";
    bool managed = *m.registry.legacy_default == 0;
    return s + "   LegacyDefaultPrinterMode=" + std::to_string(*m.registry.legacy_default) +
           (managed ? " (Windows manages the default)" : " (Windows leaves the default alone)");
}

std::string _printer_line(const Machine& m, const Printer& p) {
    std::string extra;
    if (p.work_offline) extra += "  [work offline]";
    if (p.resume_rv) extra += "  [Resume returns " + std::to_string(p.resume_rv) + "]";
    if (p.pause_rv) extra += "  [Pause returns " + std::to_string(p.pause_rv) + "]";
    if (!p.queue_error.empty()) extra += "  [queue unreadable]";
    std::string where = _cut(p.port, 24);
    // Only a port with a host gets the address part, and a port number of 0 is shown as 9100.
    if (const Port* port = find_port(m, p.port); port && !port->host.empty()) {
        auto h = m.hosts.find(port->host);
        // A host with no entry in m.hosts counts as down. Only the "slow" state carries its delay.
        std::string state = h == m.hosts.end() ? "down" : h->second.state;
        if (state == "slow") state += " " + std::to_string(h->second.ms) + " ms";
        where +=
            " (" + port->host + ":" + std::to_string(port->number ? port->number : 9100) + " " + state + ")";
    }
    // The default is recognised by address, not by name, so p has to be the element inside
    // m.printers; a copy would never get the star.
    return std::string(&p == default_printer(m) ? "  * " : "    ") + _pad(p.name, 34) +
           _pad(status_text(p), 18) + _pad(where, 40) + p.driver + extra;
}

}  // namespace

std::string show_text(const SimRoot& r) {
    Machine m = load_machine(r);
    SpoolListing spool = list_spool(r.spool_dir());
    // Taken once, so that job ages and the crash window are measured from the same moment.
    TimePoint at = now();
    std::ostringstream os;
    os << "Simulated PC at " << print_core::path_u8(r.root) << "   (scenario: " << m.scenario << ")\n\n";
    os << "Print Spooler     " << _spooler(m) << "\n";
    os << "Default printer   " << _default_line(m) << "\n\n";

    os << "Printers (" << m.printers.size() << ")   * = default\n";
    for (const auto& p : m.printers) os << _printer_line(m, p) << "\n";
    if (m.printers.empty()) os << "    (none)\n";

    os << "\nJobs (" << spool.jobs.size() << ")\n";
    std::size_t shown = 0;
    for (const auto& j : spool.jobs) {
        // The counter goes up before the test, so 40 jobs are printed and the 41st only triggers
        // the summary: 45 jobs end with "... and 5 more".
        if (++shown > 40) {
            os << "    ... and " << spool.jobs.size() - 40 << " more\n";
            break;
        }
        // A submission time that does not parse shows as "no time", and no age is worked out from
        // it.
        auto t = parse_local(j.submitted);
        os << "    #" << _pad(std::to_string(j.id), 6) << _pad(j.printer, 30)
           << _pad("\"" + j.document + "\"", 24) << _pad(j.status.empty() ? "(waiting)" : j.status, 18)
           << (t ? j.submitted + " (" + ago_text(seconds_between(*t, at)) + ")" : "no time") << "\n";
    }
    // Sums every listed file, leftovers included, unlike the snapshot, which counts only files
    // with a spool job number.
    std::int64_t bytes = 0;
    for (const auto& f : spool.files) bytes += f.bytes;
    os << "\nSpool folder      " << print_core::path_u8(r.spool_dir()) << "\n                  "
       << spool.files.size() << " files, " << _bytes(bytes);
    // Names at most six leftovers; the min keeps the end iterator inside the vector when there are
    // fewer.
    if (!spool.leftovers.empty()) {
        std::vector<std::string> some(
            spool.leftovers.begin(),
            spool.leftovers.begin() + std::min<std::size_t>(spool.leftovers.size(), 6));
        os << "; leftovers: " << print_core::join(some, ", ") << (spool.leftovers.size() > 6 ? ", ..." : "");
    }
    os << "\n";

    std::vector<std::string> hosts;
    for (const auto& [addr, h] : m.hosts)
        hosts.push_back(addr + " " + h.state + (h.state == "slow" ? " " + std::to_string(h.ms) + " ms" : ""));
    // The surplus is worked out before resize drops it: 11 hosts become 8 entries and "... and 3
    // more".
    if (hosts.size() > 8) {
        std::size_t more = hosts.size() - 8;
        hosts.resize(8);
        hosts.push_back("... and " + std::to_string(more) + " more");
    }
    os << "Hosts (ping)      " << (hosts.empty() ? "(none)" : print_core::join(hosts, "; ")) << "\n";

    int recent = 0;
    std::string newest;
    for (const auto& c : m.crashes) {
        auto t = parse_local(c.time);
        // An event counts only if its time parses, lies within the last CRASH_DAYS days and is not
        // in the future. The source may be the display name, which can be localized, or the plain
        // "Spooler".
        if (t && *t >= at - std::chrono::hours(24) * print_core::CRASH_DAYS && *t <= at &&
            (same_name(c.source, m.spooler.display_name) || same_name(c.source, "Spooler"))) {
            ++recent;
            // Compares the times as text, which gives the latest only while they are written year
            // first with fixed-width fields.
            newest = std::max(newest, c.time);
        }
    }
    // The first number is the filtered count; the second is the whole log, with other sources and
    // older events.
    os << "Spooler crashes   " << recent << " in the last " << print_core::CRASH_DAYS << " days"
       << (recent ? " (newest " + newest + ")" : "") << "; " << m.crashes.size() << " event(s) in the log\n";
    os << "Drivers           " << (m.drivers.empty() ? "(none)" : print_core::join(m.drivers, "; ")) << "\n";

    os << "\nLast things done\n";
    // The size is tested first because the subtraction is unsigned and would wrap for a short
    // history. With 13 entries the loop starts at index 3 and prints the last ten in stored order.
    std::size_t from = m.history.size() > 10 ? m.history.size() - 10 : 0;
    for (std::size_t i = from; i < m.history.size(); ++i) os << "    " << m.history[i] << "\n";
    return os.str();
}

}  // namespace winsim
