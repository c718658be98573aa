// The tests' sample snapshots, one set for every suite: the base snapshot (the EPSON on USB
// as the default plus the PDF printer, the spooler running and automatic, nothing queued)
// and its parts. The builders that take `changes` apply them to the sample before it is
// returned, so a test names only what it changes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "print_core/model/facts.h"

namespace sample {

using print_core::Facts;
using print_core::Job;
using print_core::Port;
using print_core::Printer;

// A local printer on "USB001", status "Normal", its driver named like it, not the default.
inline Printer printer(const std::string& name, const std::function<void(Printer&)>& changes = {}) {
    Printer p;
    p.name = name;
    p.status = "Normal";
    p.port = "USB001";
    p.driver = name;
    p.type = "Local";
    if (changes) changes(p);
    return p;
}

inline Printer usb(const std::string& name, const std::string& status = "Normal", bool is_default = false) {
    return printer(name, [&](Printer& p) {
        p.status = status;
        p.default_ = is_default;
    });
}

inline Printer pdf(bool is_default = false) {
    return printer("Microsoft Print to PDF", [&](Printer& p) {
        p.port = "PORTPROMPT:";
        p.driver = "Microsoft Print To PDF";
        p.default_ = is_default;
    });
}

inline Job job(const std::string& printer, const std::string& doc, const std::string& status,
               const std::string& submitted, std::int64_t age) {
    return Job{printer, doc, status, submitted, age};
}

// "報價單.pdf" in error on the EPSON, submitted 30 seconds ago.
inline Job stuck_job(const std::function<void(Job&)>& changes = {}) {
    Job j = job("EPSON L4160 Series", "報價單.pdf", "Error, Printing", "2026-11-05 09:00", 30);
    if (changes) changes(j);
    return j;
}

inline Facts base(const std::function<void(Facts&)>& changes = {}) {
    Facts f;
    f.spooler = print_core::Spooler{"Running", "Automatic"};
    f.printers = {usb("EPSON L4160 Series", "Normal", true), pdf()};
    f.ports = {Port{"USB001", "", 0, ""}};
    f.spool_dir = "C:\\Windows\\System32\\spool\\PRINTERS";
    f.legacy_default = 1;
    f.device = "EPSON L4160 Series,winspool,Ne00:";
    if (changes) changes(f);
    return f;
}

}  // namespace sample
