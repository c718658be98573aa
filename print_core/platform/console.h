// The console: its code page, and standard streams that carry UTF-8 text right.
// console_win32.cpp makes the Win32 calls (UTF-8 here, UTF-16 at each call); console_posix.cpp is
// the stand-in used on Linux with winsim.
#pragma once

#include <string>

namespace print_core::platform {

// The console (OEM) code page number (GetOEMCP), or the ANSI code page when that fails.
// The stand-in answers 65001 (UTF-8).
unsigned oem_codepage();

// Bytes in the console code page as UTF-8 text; undecodable bytes become U+FFFD.
std::string decode_console(const std::string& bytes);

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
