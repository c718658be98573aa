// What a faked program writes and the exit code it ends with.
#pragma once

#include <string>

namespace winsim {

struct Output {
    std::string out;
    std::string err;
    int code = 0;
};

}  // namespace winsim
