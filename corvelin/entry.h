// The program's name and window title, and the entry's start-up steps.
#pragma once

#include <string>

namespace corvelin {

inline const std::string APP_NAME = "霽川-印表機一鍵修復";

// APP_NAME followed by the build-date suffix; fixed once at start, before the window.
extern std::string APP_TITLE;

}  // namespace corvelin
