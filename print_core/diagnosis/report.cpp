/*
 * Builds the one-line text of a printer from its flags, port kind, queued jobs and reachability.
 * Both printer_line overloads end in _line: the one taking Facts scans the jobs and builds the
 * port map for its single printer, the one taking LineIndex looks up what line_index gathered
 * beforehand. Jobs and reachability are matched by printer name, so the index must come from the
 * same snapshot as the printers.
 */
#include "report.h"

#include <algorithm>

#include "print_core/util/fill.h"
#include "print_core/util/text.h"

namespace print_core {

namespace {

// The first match wins: a printer both Paused and Offline reads 暫停, and an unreached one shows
// that before any tip. Only the first flag is looked up for a tip; without one, the flags are
// joined as they stand.
std::string _status_text(const Printer& p, const std::string& unreached) {
    const auto flags = status_flags(p.status);
    auto has = [&](const char* flag) { return std::find(flags.begin(), flags.end(), flag) != flags.end(); };
    if (has("Paused")) return "暫停";
    if (has("Offline") || p.offline) return "離線";
    if (!unreached.empty()) return unreached;
    if (!flags.empty()) {
        if (const std::string* tip = physical_tip(flags.front())) return short_tip(*tip);
    }
    if (flags.empty() || (flags.size() == 1 && flags.front() == "Normal")) return "正常";
    return join(flags, "／");
}

std::string _kind_text(const Printer& p, const PortMap& ports) {
    if (is_virtual(p)) return "虛擬（存檔）";
    auto it = KIND_TEXT.find(port_kind(p, ports));
    return it == KIND_TEXT.end() ? "" : it->second;
}

std::string _line(const Printer& p, const PortMap& ports, std::size_t queued, const std::string& unreached) {
    const std::string jobs = queued == 0 ? "" : fill("　｜　排隊 %d", {std::to_string(queued)});
    return fill("%s %s　｜　%s　｜　%s%s",
                {p.default_ ? "★" : "\u3000", p.name, _status_text(p, unreached), _kind_text(p, ports), jobs});
}

// Why a printer cannot be reached: its sharing computer did not answer, or (a network
// printer) it did not answer, or only ping did. "" when nothing says so.
std::string _unreached(const Printer& p, const Facts& f, const PortMap& ports) {
    if (p.unanswered) return "連不到分享它的電腦";
    if (port_kind(p, ports) != "network") return "";
    auto it = f.reach.find(p.name);
    // A network printer with no reach entry was not found unreachable, so its own flags decide the
    // text.
    if (it == f.reach.end()) return "";
    if (!it->second.ok) return "連不到";
    return it->second.ping_only ? "不收列印工作" : "";
}

}  // namespace

bool all_ok(const std::vector<CheckResult>& checks) {
    // Warned and skipped checks pass too, and so does an empty list.
    return std::none_of(checks.begin(), checks.end(), [](const CheckResult& c) { return c.state == CheckState::fail; });
}

std::string printer_line(const Printer& p, const Facts& f) {
    const auto queued =
        std::count_if(f.jobs.begin(), f.jobs.end(), [&](const Job& j) { return j.printer == p.name; });
    const PortMap ports = port_map(f.ports);
    return _line(p, ports, static_cast<std::size_t>(queued), _unreached(p, f, ports));
}

LineIndex line_index(const Facts& f) {
    LineIndex index{port_map(f.ports), {}, {}};
    for (const Job& j : f.jobs) ++index.queued[j.printer];
    for (const Printer& p : f.printers)
        if (std::string why = _unreached(p, f, index.ports); !why.empty()) index.unreached[p.name] = std::move(why);
    return index;
}

std::string printer_line(const Printer& p, const LineIndex& index) {
    auto it = index.queued.find(p.name);
    auto why = index.unreached.find(p.name);
    return _line(p, index.ports, it == index.queued.end() ? 0 : it->second,
                 why == index.unreached.end() ? "" : why->second);
}

std::vector<std::string> printer_lines(const Facts& f) {
    const LineIndex index = line_index(f);
    std::vector<std::string> lines;
    lines.reserve(f.printers.size());
    for (const Printer& p : f.printers) lines.push_back(printer_line(p, index));
    return lines;
}

}  // namespace print_core
