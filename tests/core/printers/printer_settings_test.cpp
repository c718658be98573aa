/*
 * Pins the exact PowerShell text that changes a printer's state or the default printer, and how
 * the answer is judged. The script builders are compared as whole strings, then the calls that run
 * them are given canned results through FakeSystem, which records each script and its timeout.
 * Success takes both exit code 0 and a return value of 0, and the trimmed output becomes the
 * detail of the outcome. The last test covers reading a printer name out of the Windows device
 * string.
 */
#include "print_core/printers/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "print_core/platform/env.h"
#include "print_core/platform/registry.h"
#include "print_core/spooler/marks.h"
#include "print_core/util/log_indent.h"
#include "print_core/util/temp_dir.h"
#include "print_core/util/text.h"
#include "support/fake_system.h"

namespace print_core {
namespace {

using testing::FakeSystem;
using testing::LogLines;
namespace fs = std::filesystem;


TEST(PrinterScripts, SetPrinterStateTextsAndQuoting) {
    // The name goes into a single-quoted PowerShell string. PowerShell also accepts typographic
    // single quotes as delimiters, so both ' and ’ are doubled; left single, either would end the
    // string early.
    EXPECT_EQ(set_printer_state_script("O'Neil’s HP", true, false),
              "$w = Get-CimInstance Win32_Printer | Where-Object { $_.Name -eq 'O''Neil’’s HP' } | "
              "Select-Object -First 1\n"
              "if(-not $w){ throw '找不到這台印表機' }\n"
              "Set-CimInstance -InputObject $w -Property @{ WorkOffline = $false } -ErrorAction Stop\n"
              "$r = Invoke-CimMethod -InputObject $w -MethodName Pause -ErrorAction Stop\n"
              "'RV=' + $r.ReturnValue");
    // The two flags are the wanted state: paused picks Pause or Resume, offline sets WorkOffline.
    // This call swaps both against the one above.
    std::string resume = set_printer_state_script("A", false, true);
    EXPECT_NE(resume.find("WorkOffline = $true }"), std::string::npos);
    EXPECT_NE(resume.find("-MethodName Resume -ErrorAction"), std::string::npos);
}

TEST(PrinterScripts, SetDefaultPrinterTexts) {
    const std::string key = "$k = 'HKCU:\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows'\n";
    EXPECT_EQ(set_default_printer_script("EPSON", 1),
              key +
                  "Set-ItemProperty -Path $k -Name LegacyDefaultPrinterMode -Value 1 -Type DWord "
                  "-ErrorAction Stop\n"
                  "$w = Get-CimInstance Win32_Printer | Where-Object { $_.Name -eq 'EPSON' } | Select-Object "
                  "-First 1\n"
                  "if(-not $w){ throw '找不到這台印表機' }\n"
                  "$r = Invoke-CimMethod -InputObject $w -MethodName SetDefaultPrinter -ErrorAction Stop\n"
                  "'RV=' + $r.ReturnValue");
    // With no name just the mode value is written. The script then prints RV=0 itself, so it
    // passes the same success check as one that called the printer method.
    EXPECT_EQ(set_default_printer_script("", 0),
              key +
                  "Set-ItemProperty -Path $k -Name LegacyDefaultPrinterMode -Value 0 -Type DWord "
                  "-ErrorAction Stop\n"
                  "'RV=0'");
    // -1 stands for a value that was absent, so it is removed, and removing one that is not there
    // is no error.
    EXPECT_EQ(set_default_printer_script("", -1),
              key +
                  "Remove-ItemProperty -Path $k -Name LegacyDefaultPrinterMode -ErrorAction "
                  "SilentlyContinue\n'RV=0'");
    // A mode other than 0 or 1 is treated as absent and not written to the registry.
    EXPECT_EQ(set_default_printer_script("", 7), set_default_printer_script("", -1));
}

TEST(PrinterScripts, SuccessNeedsExitZeroAndReturnValueZero) {
    struct Case {
        const char* why;
        RunResult out;
        bool ok;
    };
    // The middle rows each satisfy one half of the rule: exit code 0 with RV=5, and RV=0 with exit
    // code 1. Neither counts as done.
    const std::vector<Case> cases = {
        {"done", {0, "RV=0\r\n"}, true},
        {"method refused", {0, "RV=5\r\n"}, false},
        {"script threw after printing", {1, "RV=0\r\n找不到這台印表機"}, false},
        {"not found", {1, "找不到這台印表機\r\n"}, false},
    };
    for (const Case& c : cases) {
        FakeSystem sys([&](const std::string&) { return c.out; });
        Outcome state = set_printer_state(sys, "P");
        Outcome def = set_default_printer(sys, "P");
        EXPECT_EQ(state.ok(), c.ok) << c.why;
        EXPECT_EQ(def.ok(), c.ok) << c.why;
        EXPECT_EQ(state.detail, trim(c.out.out)) << c.why;
        EXPECT_EQ(sys.ps_timeouts(), (std::vector<int>{40, 40})) << c.why;
        // The defaults of both calls show here: a state change without flags means resume and
        // online, and setting a default printer writes mode 1.
        EXPECT_EQ(sys.scripts()[0], set_printer_state_script("P", false, false)) << c.why;
        EXPECT_EQ(sys.scripts()[1], set_default_printer_script("P", 1)) << c.why;
    }
}

TEST(PrinterScripts, ResultTextIsTheLast200Characters) {
    // The line break is trimmed before the cut. The other way round, the last 200 characters would
    // include it and leave 198 letters.
    std::string long_error = std::string(10, 'a') + std::string(200, 'b');
    FakeSystem sys([&](const std::string&) { return RunResult{1, long_error + "\r\n"}; });
    EXPECT_EQ(set_printer_state(sys, "P").detail, std::string(200, 'b'));
}

// The string is split from the right because a printer name may hold commas itself: in
// "A,B,winspool,Ne00:" the last two commas end the name at "A,B". With fewer than two commas the
// whole text is the name.
TEST(DeviceName, TakesTheNameBeforeTheLastTwoCommas) {
    struct Case {
        std::optional<std::string> device;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"Brother HL-L3270CDW series,winspool,Ne02:", "Brother HL-L3270CDW series"},
        {"A,B,winspool,Ne00:", "A,B"},
        {"NoCommas", "NoCommas"},
        {"One,comma", "One,comma"},
        {",winspool,Ne00:", ""},
        {"", ""},
        {std::nullopt, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(device_name(c.device), c.want) << c.device.value_or("(absent)");
}

}  // namespace
}  // namespace print_core
