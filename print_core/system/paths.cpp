#include "paths.h"

#include "print_core/platform/env.h"
#include "print_core/util/text.h"

namespace print_core {

namespace {

bool _is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::error_code copy_file_new(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(to, ec) || ec) return ec ? ec : std::make_error_code(std::errc::file_exists);
    // A whole copy under a temporary name first, so `to` is never half a file.
    fs::path part = to;
    part += ".part";
    fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(part, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
    }
    return ec;
}

std::error_code move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(to, ec) || ec) return ec ? ec : std::make_error_code(std::errc::file_exists);
    fs::rename(from, to, ec);
    if (ec != std::errc::cross_device_link) return ec;
    // Another volume: a copy, then the original goes.
    ec = copy_file_new(from, to);
    if (ec) return ec;
    fs::remove(from, ec);
    if (ec) {
        // Still in its first place: take the copy back rather than keep the file twice.
        std::error_code ignored;
        fs::remove(to, ignored);
    }
    return ec;
}

std::string expand_env_refs(const std::string& s) {
    std::string out;
    std::size_t i = 0;
    auto lookup = [](const std::string& name, const std::string& as_written) {
        std::optional<std::string> v = platform::get_env(name);
        return v ? *v : as_written;
    };
    while (i < s.size()) {
        char c = s[i];
        if (c == '%') {
            std::size_t end = s.find('%', i + 1);
            if (end != std::string::npos && end > i + 1) {
                out += lookup(s.substr(i + 1, end - i - 1), s.substr(i, end - i + 1));
                i = end + 1;
                continue;
            }
        } else if (c == '$' && i + 1 < s.size() && s[i + 1] == '{') {
            std::size_t end = s.find('}', i + 2);
            if (end != std::string::npos && end > i + 2) {
                out += lookup(s.substr(i + 2, end - i - 2), s.substr(i, end - i + 1));
                i = end + 1;
                continue;
            }
        } else if (c == '$') {
            std::size_t end = i + 1;
            while (end < s.size() && _is_name_char(s[end])) ++end;
            if (end > i + 1) {
                out += lookup(s.substr(i + 1, end - i - 1), s.substr(i, end - i));
                i = end;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace print_core
