// corvelin-cli --collect [FILE]: the field report. One zip a help desk can send us from a
// real PC: what the snapshot script answered there and how long it took, what the PC's
// PowerShell and Windows are (language mode, versions, display languages, code pages), who
// the tool ran as, the scripts it sends, and its own records (backups and marks). Nothing of
// a document's contents: the spool folder is not read, kept print jobs are only counted.
#pragma once

#include <string>
#include <vector>

#include "print_core/system/system.h"
#include "print_core/util/clock.h"
#include "print_core/util/zip_store.h"

namespace corvelin {

struct ConsoleIo;

// "corvelin-report-<computer>-<YYYYMMDD_HHMMSS>.zip", the time in UTC; characters that a
// Windows file name cannot hold are replaced by "_".
std::string default_report_name(const std::string& computer, print_core::Clock::time_point when);

// The zip's members, in order: README.txt, environment.txt, snapshot.txt, scripts/*.ps1,
// records/listing.txt and the tool's own record files.
std::vector<print_core::ZipMember> field_report_members(const print_core::System& sys);

// Writes the zip to the file after --collect (command_line.h) in `args` (or the default name in the current
// folder) and prints where; 0 when written, 1 when not (standard error says why).
int collect_mode(const print_core::System& sys, const std::vector<std::string>& args, ConsoleIo io);

}  // namespace corvelin
