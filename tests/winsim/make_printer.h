/*
 * Makes a printer from a name alone, with default port and driver; other fields keep what Printer
 * gives them.
 */
#pragma once

#include <string>

#include "machine.h"

namespace winsim_test {

inline winsim::Printer make_printer(const std::string& name, const std::string& port = "USB001",
                                    const std::string& driver = "D") {
    winsim::Printer p;
    p.name = name;
    p.port = port;
    p.driver = driver;
    return p;
}

}  // namespace winsim_test
