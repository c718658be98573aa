// Files written so that a crash or another account cannot spoil them, and lock files.
// files_win32.cpp makes the Win32 calls (UTF-8 here, UTF-16 at each call); files_posix.cpp is
// the stand-in used on Linux with winsim.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "print_core/util/outcome.h"

namespace print_core::platform {

// Writes `data` to `tmp_path`, flushes it to the disk, and then puts it in place of
// `path` in one step (rename / MoveFileExW with REPLACE_EXISTING | WRITE_THROUGH), so a
// crash leaves either the old complete file or the new one. Done, or failed with the
// system's error text as the detail (the caller words it for the person).
Outcome write_file_atomic(const std::string& path, const std::string& tmp_path, const std::string& data);

// The same for a record of the whole PC that every account reads and only administrators
// may change: the file is created owned by the Administrators group with a protected ACL of
// SYSTEM and Administrators full control and authenticated users read only (SDDL
// "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;AU)"), so that neither the folder's inherited
// rights (ProgramData lets users create files) nor a standard user can change it later. An
// account that is no administrator cannot write it (the owner is refused). POSIX: mode 0644.
// Reported as write_file_atomic reports.
Outcome write_admin_record(const std::string& path, const std::string& tmp_path, const std::string& data);
// Whether the file is owned by the Administrators group or SYSTEM, or, in an elevated run,
// by this account itself: a record a standard user planted is not. POSIX: root or this user.
bool owned_by_admin(const std::string& path);

// An exclusive hold on a lock file, for one process of the machine at a time.
enum class LockState {
    held,    // this process holds it until `hold` is let go
    busy,    // another process holds it
    failed,  // the file could not be opened (no rights, no folder): `error` says why
};
struct FileLock {
    LockState state = LockState::failed;
    std::shared_ptr<void> hold;  // held: the lock ends with the last copy of this
    std::string error;
};
// Opens `path` (made when missing) for this process alone and writes `holder` into it for
// whoever finds it busy; that one can still read it. The system frees the lock when the
// process ends in any way, killed included, so a dead holder never blocks anyone. Windows:
// the file opened with no share mode but reading (a second open for writing fails with a
// sharing violation); elsewhere flock(LOCK_EX | LOCK_NB). The descriptor or handle is not
// inherited by child processes.
FileLock try_lock_file(const std::string& path, const std::string& holder);

}  // namespace print_core::platform
