/*
 * Builds the PowerShell texts that change a printer's state or the default printer, runs them and
 * reads the outcome back from what they print. A single script must exit with 0 and print "RV=0".
 * A batch puts a numbered marker line before each script and a try around it; the output is then
 * split at those markers and judged item by item, without the exit code. The texts written here
 * and the readers of "RV=", "ITEM=" and "ERR=" therefore have to change together.
 */
#include "settings.h"

#include <algorithm>
#include <cstddef>

#include "marks.h"
#include "print_core/system/runner.h"
#include "print_core/system/system.h"
#include "print_core/util/text.h"

namespace print_core {

namespace {

constexpr int PRINTER_SCRIPT_TIMEOUT = 40;
constexpr std::size_t OUTPUT_TAIL = 200;

// The first lines of every script that acts on one Win32_Printer instance by name.
std::string _find_printer_lines(const std::string& name) {
    // Leaves the printer in $w for the lines that follow. When none matches, the throw ends the
    // script or, in a batch, that item's try block, so no "RV=" line is printed for it.
    return "$w = Get-CimInstance Win32_Printer | Where-Object { $_.Name -eq " + ps_str(name) +
           " } | Select-Object -First 1\n"
           "if(-not $w){ throw '" + PRINTER_NOT_FOUND + "' }\n";
}

Outcome _run_rv_script(const System& sys, const std::string& script) {
    RunResult r = run_ps(sys, script, PRINTER_SCRIPT_TIMEOUT);
    return Outcome::done_if(r.code == 0 && contains(r.out, "RV=0"), "", tail(r.out, OUTPUT_TAIL));
}

}  // namespace

// WorkOffline is set first, and -ErrorAction Stop turns a failure there into an end of the script
// before Pause or Resume runs. The ReturnValue printed is that of Pause or Resume alone.
std::string set_printer_state_script(const std::string& name, bool paused, bool offline) {
    return _find_printer_lines(name) + "Set-CimInstance -InputObject $w -Property @{ WorkOffline = $" +
           (offline ? "true" : "false") +
           " } -ErrorAction Stop\n"
           "$r = Invoke-CimMethod -InputObject $w -MethodName " +
           (paused ? "Pause" : "Resume") +
           " -ErrorAction Stop\n"
           "'RV=' + $r.ReturnValue";
}

std::string set_default_printer_script(const std::string& name, int legacy) {
    std::string script = "$k = 'HKCU:\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows'\n";
    // Values other than 0 and 1 remove the registry value; one that is already absent is no error.
    // This comes before the printer lookup, so the mode stays changed even when the printer is not
    // found.
    if (legacy == 0 || legacy == 1)
        script += "Set-ItemProperty -Path $k -Name LegacyDefaultPrinterMode -Value " +
                  std::to_string(legacy) + " -Type DWord -ErrorAction Stop\n";
    else
        script +=
            "Remove-ItemProperty -Path $k -Name LegacyDefaultPrinterMode -ErrorAction SilentlyContinue\n";
    // With no printer to set, the script prints the success mark itself, since the reader accepts
    // nothing less.
    if (name.empty()) return script + "'RV=0'";
    return script + _find_printer_lines(name) +
           "$r = Invoke-CimMethod -InputObject $w -MethodName SetDefaultPrinter -ErrorAction Stop\n"
           "'RV=' + $r.ReturnValue";
}

Outcome set_printer_state(const System& sys, const std::string& name, bool paused, bool offline) {
    return _run_rv_script(sys, set_printer_state_script(name, paused, offline));
}

Outcome set_default_printer(const System& sys, const std::string& name, int legacy) {
    return _run_rv_script(sys, set_default_printer_script(name, legacy));
}

namespace {

const std::string ITEM_MARK = "ITEM=";
const std::string ERROR_MARK = "ERR=";
// The message of an item's error on one line: a later line of it can never pass for a marker.
const std::string BATCH_CATCH = "} catch { 'ERR=' + ($_.Exception.Message -replace '\\s+', ' ') }";
// Each item may take as long as a script of its own.
constexpr int BATCH_ITEM_TIMEOUT = PRINTER_SCRIPT_TIMEOUT;

// The output lines of each item, by the item's marker line; none for an item never reached.
std::vector<std::optional<std::vector<std::string>>> _item_lines(const std::string& out, std::size_t count) {
    // An empty optional means the item's marker never appeared; an empty list means it appeared
    // and nothing followed.
    std::vector<std::optional<std::vector<std::string>>> items(count);
    std::optional<std::size_t> current;
    for (const std::string& line : split_lines(out)) {
        const std::string text = trim(line);
        if (starts_with(text, ITEM_MARK)) {
            const std::string number = text.substr(ITEM_MARK.size());
            current.reset();
            // Six digits at most keep std::stoul from overflowing. After a malformed or
            // out-of-range marker, current stays empty and the lines below it are dropped rather
            // than credited to the item before.
            if (number.empty() || number.size() > 6 ||
                !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            const std::size_t n = std::stoul(number);
            if (n < count) {
                current = n;
                items[n] = std::vector<std::string>{};
            }
            continue;
        }
        if (current) items[*current]->push_back(text);
    }
    return items;
}

Outcome _item_result(const std::vector<std::string>& lines) {
    bool ok = true;
    // One bad line fails the item: "RV=5" does, and so does "ERR=Access denied", which is shown as
    // "Access denied".
    for (const std::string& line : lines)
        if (starts_with(line, ERROR_MARK) || (starts_with(line, "RV=") && line != "RV=0")) ok = false;
    std::vector<std::string> shown;
    for (const std::string& line : lines)
        shown.push_back(starts_with(line, ERROR_MARK) ? line.substr(ERROR_MARK.size()) : line);
    return Outcome::done_if(ok, "", tail(trim(join(shown, "\n")), OUTPUT_TAIL));
}

}  // namespace

std::string batch_script(const std::vector<std::string>& items) {
    std::vector<std::string> blocks;
    // The marker is printed outside the try, so an item that throws at once is still known as
    // reached. Numbers start at 0 to match the index in items.
    for (std::size_t i = 0; i < items.size(); ++i)
        blocks.push_back("'" + ITEM_MARK + std::to_string(i) + "'\ntry {\n" + items[i] + "\n" + BATCH_CATCH);
    return join(blocks, "\n");
}

std::vector<Outcome> run_batch(const System& sys, const std::vector<std::string>& items) {
    if (items.empty()) return {};
    // The time grows with the items but stops at ten: 3 items get 120 seconds, 25 get 400.
    const int timeout = BATCH_ITEM_TIMEOUT * static_cast<int>(std::min<std::size_t>(items.size(), 10));
    const RunResult r = run_ps(sys, batch_script(items), timeout);
    std::vector<Outcome> results;
    for (const auto& lines : _item_lines(r.out, items.size())) {
        if (lines)
            results.push_back(_item_result(*lines));
        else
            results.push_back(Outcome::failed("", tail(trim(r.out), OUTPUT_TAIL)));
    }
    return results;
}

std::string device_name(const std::optional<std::string>& device) {
    if (!device) return "";
    const std::string& v = *device;
    // Cuts at the second comma from the end, so "Room 2, left,winspool,Ne00:" gives "Room 2,
    // left". A value with fewer than two commas comes back whole; the check for 0 keeps last - 1
    // from wrapping round.
    std::size_t last = v.rfind(',');
    if (last == std::string::npos || last == 0) return v;
    std::size_t second = v.rfind(',', last - 1);
    if (second == std::string::npos) return v;
    return v.substr(0, second);
}

}  // namespace print_core
