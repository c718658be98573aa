// Fuzzes the snapshot: the input is what the PowerShell script printed. Reading it, and
// judging whatever record comes out, must never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "print_core/diagnosis/diagnosis.h"
#include "print_core/model/facts.h"
#include "print_core/snapshot/gather.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string output(reinterpret_cast<const char*>(data), size);
    print_core::StateRead read = print_core::parse_state_output(output);
    if (read.facts) (void)print_core::evaluate(*read.facts);
    return 0;
}
