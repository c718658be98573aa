// Lenient reads of one field of a JSON object, as the tool reads its own stored files: a
// missing field, a field of the wrong type or a document that is no object reads as the
// fallback, so an older or damaged file never throws.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace print_core::json_fields {

using ordered_json = nlohmann::ordered_json;

inline std::string _str(const ordered_json& data, const char* key, const std::string& fallback = "") {
    if (!data.is_object()) return fallback;
    auto it = data.find(key);
    return it != data.end() && it->is_string() ? it->get<std::string>() : fallback;
}

inline bool _flag(const ordered_json& data, const char* key) {
    if (!data.is_object()) return false;
    auto it = data.find(key);
    return it != data.end() && it->is_boolean() && it->get<bool>();
}

inline std::int64_t _int(const ordered_json& data, const char* key, std::int64_t fallback) {
    if (!data.is_object()) return fallback;
    auto it = data.find(key);
    return it != data.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

}  // namespace print_core::json_fields
