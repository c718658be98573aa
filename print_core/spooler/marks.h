// What the tool notes next to its backups about its own doings to the spooler: that a repair
// has stopped it and still has to start it again, and when the tool ended it by force.
// Neither file ends in ".json", so neither is ever taken for a backup.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "print_core/system/system.h"
#include "print_core/util/clock.h"
#include "print_core/util/outcome.h"

namespace print_core {

inline constexpr const char* IN_PROGRESS_FILE = "repair-in-progress";
inline constexpr const char* KILLS_FILE = "spooler-kills";
// The hand-shake of the stop-and-start run: the run writes the first once the spooler is
// stopped, the tool the second once it is done with the spool folder.
inline constexpr const char* STOPPED_FILE = "spooler-stopped";
inline constexpr const char* GO_FILE = "spooler-go";
// Beside the stop's report: the run found the spooler running again while it waited.
inline const std::string BACK_SUFFIX = ".back";

// A service that depends on the spooler and was running when the tool stopped it.
struct DependentService {
    std::string name;
    std::string display_name;
    bool operator==(const DependentService&) const = default;
};

// Written before the tool stops the spooler, removed once it runs again.
struct RepairInProgress {
    std::string since;                         // UTC "yyyy-MM-dd HH:mm:ss"
    std::vector<DependentService> dependents;  // to start again after the spooler
    std::string found_instead;                 // what stood at the record's place and was set aside ("" none)
};

// A marker file is a few lines; anything bigger at its place is not the tool's own.
inline constexpr std::uintmax_t MAX_MARKER_BYTES = 64 * 1024;

// What was at a marker's place.
struct MarkerRead {
    bool present = false;       // something was there
    std::optional<std::string> text;  // the marker's text, when it was one the tool can read
    std::string found_instead;  // otherwise: what it was and where it went, for the log
};
// Reads the marker file `file` (at most MAX_MARKER_BYTES). Anything else at its place (a
// folder, a file too big or unreadable) is renamed aside ("NAME.set-aside", "NAME.set-aside2"...)
// so that it neither stops the tool nor stands in for a marker again, and is named in
// `found_instead`. Never throws.
// `limit` is larger only for the stop's report, which may list every printer.
MarkerRead read_marker(const std::filesystem::path& file, std::uintmax_t limit = MAX_MARKER_BYTES);
// Removes the marker file `file`; what cannot be removed is set aside as by read_marker.
// The text for the log when something had to be set aside, "" otherwise.
std::string remove_marker(const std::filesystem::path& file);

// Writes the record atomically: done, or failed with the system's error text as the detail.
// `folder` is the System's backup_dir.
Outcome write_in_progress(const RepairInProgress& record, const std::filesystem::path& folder);
// The record, or none when there is none. A record that cannot be read still counts as
// one (without dependents): the spooler may be down all the same.
std::optional<RepairInProgress> read_in_progress(const std::filesystem::path& folder);
void clear_in_progress(const std::filesystem::path& folder);

// Adds a forced end of the spooler at `when` to the kill record in `folder` (the System's
// records_dir) (entries older than the
// crash window are dropped). The record is the PC's, not the account's: a check under
// another account (the person, after an IT administrator's repair) must know the tool's own
// kills too. Only an administrator can end the spooler, so the record is written as one
// that only administrators may change (platform::write_admin_record). Failures are ignored:
// the record only softens a warning.
void note_spooler_kill(Clock::time_point when, const std::filesystem::path& folder);
// The recorded kills as UTC "yyyy-MM-dd HH:mm:ss" texts, oldest first. A record there that
// no administrator wrote (platform::owned_by_admin) is not believed: a standard user could
// otherwise plant one to hide the spooler's real crashes.
std::vector<std::string> spooler_kills(const std::filesystem::path& folder);
// Every kill the check leaves out: the PC's record, and the account's own beside its backups,
// where the tool kept them before.
std::vector<std::string> recorded_spooler_kills(const System& sys);

// UTC "yyyy-MM-dd HH:mm:ss" and back (none for a text of another form).
std::string utc_text(Clock::time_point t);
std::optional<Clock::time_point> from_utc_text(const std::string& text);

}  // namespace print_core
