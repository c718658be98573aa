/*
 * Compares and validates Windows account names, keeps one process-wide pair of accounts behind a
 * mutex, and words the Chinese texts for when the two differ. Comparison and display both split a
 * name at its backslash. The texts pass each account through shown_account with the other as
 * counterpart, so a domain appears only where the bare names would look alike.
 */
#include "run_as.h"

#include <mutex>
#include <optional>

#include "print_core/platform/session.h"
#include "print_core/util/text.h"

namespace print_core {

namespace {

struct Account {
    std::string_view domain;  // "" when not given
    std::string_view name;
};

// Splits at the last backslash: "CORP\amy" gives "CORP" and "amy". Both views point into the
// caller's text, which must outlive the Account.
Account _split(std::string_view account) {
    const std::size_t at = account.rfind('\\');
    if (at == std::string_view::npos) return {{}, account};
    return {account.substr(0, at), account.substr(at + 1)};
}

bool _same_text(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

// Characters Windows refuses in user and group names.
constexpr std::string_view REFUSED = "\"/[]:;|=,+*?<>";

bool _bad_code_point(char32_t c) {
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;  // control characters
    // Direction marks and overrides would let a name display as another one.
    if (c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069))
        return true;
    // The range test has to come first: the cast would cut U+0122 down to 0x22, the quote, and
    // refuse a valid letter.
    return c < 0x80 && REFUSED.find(static_cast<char>(c)) != std::string_view::npos;
}

std::mutex _mutex;
std::optional<RunAs> _current;

}  // namespace

bool same_account(std::string_view a, std::string_view b) {
    const Account x = _split(a), y = _split(b);
    if (!_same_text(x.name, y.name)) return false;
    // A missing domain matches any, so the relation is not transitive: "A\amy" and "B\amy" both
    // equal "amy" but not each other.
    return x.domain.empty() || y.domain.empty() || _same_text(x.domain, y.domain);
}

bool RunAs::other() const { return !user.empty() && !invoker.empty() && !same_account(user, invoker); }

bool valid_account_name(std::string_view name) {
    if (name.empty() || name.size() > 256 || utf8_sanitize(name) != name) return false;
    for (char32_t c : utf8_to_u32(name))
        if (_bad_code_point(c)) return false;
    const std::size_t slash = name.find('\\');
    if (slash == std::string_view::npos) return true;
    // Refuses "\amy", "CORP\" and "A\B\amy" in turn.
    return slash > 0 && slash + 1 < name.size() && name.find('\\', slash + 1) == std::string_view::npos;
}

std::string shown_account(const std::string& account, const std::string& other) {
    const Account mine = _split(account), theirs = _split(other);
    if (_same_text(mine.name, theirs.name)) return account;
    return std::string(mine.name);
}

RunAs run_as() {
    std::lock_guard<std::mutex> lock(_mutex);
    // Asks the platform only while nothing is stored, so a pair given to set_run_as beforehand is
    // kept; the lock stops two first callers from both filling it.
    if (!_current) _current = RunAs{platform::process_user(), platform::session_user()};
    return *_current;
}

void set_run_as(RunAs who) {
    std::lock_guard<std::mutex> lock(_mutex);
    _current = std::move(who);
}

std::string run_as_note(const RunAs& who) {
    const std::string user = shown_account(who.user, who.invoker);
    return "檢查的是「" + user + "」的設定，不是「" + shown_account(who.invoker, who.user) + "」的";
}

std::string run_as_default_detail(const RunAs& who) {
    return "看不到「" + shown_account(who.invoker, who.user) + "」的預設印表機（程式是以「" +
           shown_account(who.user, who.invoker) + "」的身分執行）";
}

std::string run_as_default_refusal(const RunAs& who) {
    const std::string user = shown_account(who.user, who.invoker);
    const std::string invoker = shown_account(who.invoker, who.user);
    return "沒有改預設印表機：程式是以「" + user + "」的身分執行，改到的會是「" + user + "」的，不是「" +
           invoker + "」的。請用「" + invoker + "」的帳號到 Windows 設定的「印表機與掃描器」選預設印表機";
}

std::string run_as_default_not_offered(const RunAs& who) {
    const std::string user = shown_account(who.user, who.invoker);
    const std::string invoker = shown_account(who.invoker, who.user);
    return "程式是以「" + user + "」的身分執行，不會替「" + invoker + "」改預設印表機。請「" + invoker +
           "」用自己的帳號到 Windows 設定的「印表機與掃描器」選預設印表機";
}

}  // namespace print_core
