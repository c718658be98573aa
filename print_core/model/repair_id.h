// The identities of the eight repairs. Inside the program a repair is its RepairId; its
// name ("clear_queue", …) is only for what leaves or enters it as text: the JSON report,
// the policy's DisabledRepairs list.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace print_core {

// In the catalogue's display order.
enum class RepairId {
    clear_queue,
    restart_spooler,
    spooler_auto,
    resume_printer,
    set_default,
    test_page,
    remove_printer,
    open_settings,
};

inline constexpr std::array<std::string_view, 8> REPAIR_NAMES = {
    "clear_queue", "restart_spooler", "spooler_auto",   "resume_printer",
    "set_default", "test_page",       "remove_printer", "open_settings",
};

// The repair's name as text ("clear_queue").
constexpr std::string_view to_string(RepairId id) { return REPAIR_NAMES.at(static_cast<std::size_t>(id)); }

// The repair a name from outside means; nullopt for a name that is no repair's.
constexpr std::optional<RepairId> repair_id_from_string(std::string_view name) {
    for (std::size_t i = 0; i < REPAIR_NAMES.size(); ++i)
        if (REPAIR_NAMES[i] == name) return static_cast<RepairId>(i);
    return std::nullopt;
}

}  // namespace print_core
