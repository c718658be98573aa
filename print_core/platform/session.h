// The session around the process: its rights, its account, the person at the screen, the
// computer and the display.
// session_win32.cpp makes the Win32 calls (UTF-8 here, UTF-16 at each call); session_posix.cpp is
// the stand-in used on Linux with winsim.
#pragma once

#include <string>

namespace print_core::platform {

// IsUserAnAdmin; the stand-in: effective uid 0.
bool is_admin();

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

}  // namespace print_core::platform
