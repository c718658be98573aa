// Small builders for snapshots in tests: the base snapshot (one USB printer as default plus
// the PDF printer, spooler running and automatic, nothing queued) and plain printers.
#pragma once

#include <string>

#include "print_core/facts.h"

namespace sample {

using print_core::Facts;
using print_core::Job;
using print_core::Port;
using print_core::Printer;

// A USB printer on "USB001", status "Normal", not the default.
inline Printer usb(const std::string& name, const std::string& status = "Normal", bool is_default = false) {
    Printer p;
    p.name = name;
    p.status = status;
    p.port = "USB001";
    p.type = "Local";
    p.default_ = is_default;
    return p;
}

inline Printer pdf(bool is_default = false) {
    Printer p;
    p.name = "Microsoft Print to PDF";
    p.status = "Normal";
    p.port = "PORTPROMPT:";
    p.driver = "Microsoft Print To PDF";
    p.type = "Local";
    p.default_ = is_default;
    return p;
}

inline Job job(const std::string& printer, const std::string& doc, const std::string& status,
               const std::string& submitted, std::int64_t age) {
    return Job{printer, doc, status, submitted, age};
}

inline Facts base() {
    Facts f;
    f.spooler = print_core::Spooler{"Running", "Automatic"};
    f.printers = {usb("EPSON L4160 Series", "Normal", true), pdf()};
    f.ports = {Port{"USB001", "", 0, ""}};
    f.legacy_default = 1;
    return f;
}

}  // namespace sample
