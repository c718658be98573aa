// The few operating-system calls the tool needs beyond PowerShell and console programs.
// One implementation per system, chosen by CMake: platform/platform_win32.cpp (the real
// Win32 calls) and platform/platform_posix.cpp (the stand-in used on Linux with winsim).
// Everything here speaks UTF-8; the Win32 side converts to UTF-16 at each call.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace print_core::platform {

// What became of one child process.
struct ProcessOutcome {
    bool started = false;    // false: could not be started; `error` says why
    bool timed_out = false;  // true: ended by us after the time-out; outputs dropped
    int exit_code = 1;
    std::string out;         // raw bytes of standard output
    std::string err;         // raw bytes of standard error
    std::string error;       // the system's error text when not started
};

// Starts args[0] with the rest as its arguments, hidden (CREATE_NO_WINDOW on Windows),
// no shell involved. A bare program name is looked up on the search path (on POSIX:
// $SystemRoot/System32 first, then PATH). Both pipes are read while the child runs.
// After `timeout_seconds` the child is terminated and waited for.
ProcessOutcome run_process(const std::vector<std::string>& args, int timeout_seconds);

// Runs `work` on a new thread that nobody joins; throws std::system_error when no thread
// can be had. On Windows the thread comes straight from the C runtime: threads started
// from other threads through MinGW's pthreads now and then never ran or jumped to freed
// memory (seen under Wine, on probes that start pings). An exception escaping `work`
// ends the program, as it would from a std::thread.
void run_detached(std::function<void()> work);

// The console (OEM) code page number (GetOEMCP), or the ANSI code page when that fails.
// The stand-in answers 65001 (UTF-8).
unsigned oem_codepage();

// Bytes in the console code page as UTF-8 text; undecodable bytes become U+FFFD.
std::string decode_console(const std::string& bytes);

// IsUserAnAdmin; the stand-in: effective uid 0.
bool is_admin();

// ShellExecuteW(nullptr, "runas", file, params, workdir, SW_SHOWNORMAL) > 32.
// The stand-in cannot elevate and answers false.
bool shell_runas(const std::string& file, const std::string& params, const std::string& workdir);

// Opens a shell target such as "ms-settings:printers". nullopt on success, else the
// system's error text. The stand-in runs xdg-open through the program lookup.
std::optional<std::string> shell_open(const std::string& target);

// The raw registry value DefaultSpoolDirectory under
// HKLM\SYSTEM\CurrentControlSet\Control\Print\Printers; nullopt when missing or unreadable.
// The stand-in has no registry and answers nullopt.
std::optional<std::string> read_default_spool_directory();

// Environment variables as UTF-8. An empty value counts as set.
std::optional<std::string> get_env(const std::string& name);
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

// Writes `data` to `tmp_path`, flushes it to the disk, and then puts it in place of
// `path` in one step (rename / MoveFileExW with REPLACE_EXISTING | WRITE_THROUGH), so a
// crash leaves either the old complete file or the new one. nullopt on success, else the
// error text.
std::optional<std::string> write_file_atomic(const std::string& path, const std::string& tmp_path,
                                             const std::string& data);

// The same for a record of the whole PC that every account reads and only administrators
// may change: the file is created owned by the Administrators group with a protected ACL of
// SYSTEM and Administrators full control and authenticated users read only (SDDL
// "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;AU)"), so that neither the folder's inherited
// rights (ProgramData lets users create files) nor a standard user can change it later. An
// account that is no administrator cannot write it (the owner is refused). POSIX: mode 0644.
std::optional<std::string> write_admin_record(const std::string& path, const std::string& tmp_path,
                                              const std::string& data);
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

// The program's own executable file as an absolute path.
std::string executable_path();

// The process's arguments as UTF-8 text, the program's name first. Windows takes them
// from GetCommandLineW, since argv there is in the ANSI code page; elsewhere argv is UTF-8
// already and is taken as it is.
std::vector<std::string> utf8_args(int argc, char** argv);

// The account this process runs as: its access token's user, "DOMAIN\name" on Windows.
// "" when it cannot be read. The stand-in: the effective user's name.
std::string process_user();

// The account logged on to the session this process serves: the person at the screen.
// An administrator's password typed into the elevation prompt makes it differ from
// process_user(). A service's session (SYSTEM) has no user of its own: the person is then
// the one logged on at the console. "" when unknown or no one is logged on. The stand-in: SUDO_USER when set
// (sudo is its elevation; tests set it to play somebody else), else the real user's name.
std::string session_user();

// This computer's name as fleet consoles list it: the NetBIOS name (GetComputerNameW) on
// Windows, the host name elsewhere; "" when it cannot be read.
std::string computer_name();

// Whether a graphical session is there to show windows in. Windows: always; elsewhere:
// DISPLAY or WAYLAND_DISPLAY is set and not empty.
bool has_display();

// Settings the GUI toolkit needs on this system, made before it starts. Windows: Qt draws
// text with FreeType (QT_QPA_PLATFORM "windows:fontengine=freetype") unless the user chose a
// platform: Qt 6.4's GDI font engine reads wild memory when fallback lands on a colour
// font made of bitmaps (such as Noto Color Emoji) and the program crashes. Nothing to do
// elsewhere.
void prepare_gui_toolkit();

// Prepares the console for text output: a Windows GUI program started from a console gets
// its standard streams joined to that console (unless they are redirected already), and
// std::cout and std::cerr then carry UTF-8 text as use_console_streams does, leaving the
// console's code page as it was. Elsewhere a closed reader (SIGPIPE) no longer ends the
// program: the write fails instead.
void attach_console();

// Standard output and standard error of a console program, made to carry UTF-8 text right
// wherever they lead. Windows: a console gets the text as UTF-16 (WriteConsoleW), so its
// code page is neither needed nor changed and is as the user left it when the program
// ends; a pipe or a file gets the UTF-8 bytes themselves (lines end in CRLF there, as
// Windows programs write text). Elsewhere, as attach_console: a closed reader (SIGPIPE)
// no longer ends the program, the write fails instead.
void use_console_streams();

}  // namespace print_core::platform
