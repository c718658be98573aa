// The spool files of a cleared queue, kept beside the run's backup so that an undo can put
// the jobs back: "STAMP.queue" next to "STAMP.json".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "clear_choice.h"
#include "folder.h"
#include "print_core/backup/store.h"
#include "print_core/system/system.h"
#include "print_core/util/log.h"
#include "print_core/util/outcome.h"

namespace print_core {

// Older quarantines, or more than this many, are deleted when a new one is made.
inline constexpr int QUARANTINE_KEEP_DAYS = 14;
inline constexpr std::size_t QUARANTINE_KEEP = 5;

std::filesystem::path quarantine_dir(const std::filesystem::path& backup_file);

// Whether the spool files of `scan` can be kept where undo finds them: failed, with why in
// the message, when the backups folder cannot be made or written or the disk is too full.
// Asked before the spooler stops, so that a person can still say no with nothing changed.
// The free space is the System's.
Outcome quarantine_room(const System& sys, const Backup& backup, const SpoolScan& scan);

// Makes a place for the spool files of `choice`: deletes old quarantines (saying how much
// they held), checks the free space and stores the "spool" item in `backup` (with the jobs
// and leftovers the files belong to) before anything moves. nullopt when there is no such
// place (the log says why, unless there was nothing to keep): the files are then left where
// they are unless the person agreed to lose them.
std::optional<std::filesystem::path> open_quarantine(const System& sys, Backup& backup,
                                                     const std::string& spool_dir, const SpoolChoice& choice,
                                                     const LogFn& log);

// The undo of a "spool" item of `backup_file`: stops the spooler, moves the files back
// (never over a newer job of the same number) and starts it again.
Outcome restore_quarantine(const System& sys, const SpoolItem& item, const std::filesystem::path& backup_file,
                           const LogFn& log);

}  // namespace print_core
