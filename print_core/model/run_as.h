// Whose settings the tool judges. An office worker's standard account gets the elevation
// prompt, IT types an administrator's password, and the elevated copy runs as that
// administrator: the per-user settings it reads and changes (the default printer above
// all) are then the administrator's, not those of the person at the screen.
#pragma once

#include <string>
#include <string_view>

namespace print_core {

struct RunAs {
    std::string user;     // the account the process runs as
    std::string invoker;  // the person the tool works for; "" when unknown
    // Both known and not the same account: per-user settings are not the invoker's.
    bool other() const;
};

// Windows compares account names without regard to case; "DOMAIN\name" and a bare "name"
// are the same account when the names agree (one side may not know the domain).
bool same_account(std::string_view a, std::string_view b);

// Whether `name` can be an account name, "name" or "DOMAIN\name", as the relaunch passes it
// on the command line: valid UTF-8 of at most 256 bytes, no control or direction-changing
// characters, none of the characters Windows refuses in account names, at most one
// backslash between two non-empty parts.
bool valid_account_name(std::string_view name);

// The account as the window and the report show it: the name without its domain, unless
// the other account has the same name in another domain.
std::string shown_account(const std::string& account, const std::string& other);

// The process's RunAs: set once at start by the entry; until then the process's user and
// the session's user from the platform layer.
RunAs run_as();
void set_run_as(RunAs who);

// The texts when RunAs::other(): "檢查的是「A」的設定，不是「B」的" for the window's footer
// and the console report, the default-printer check's detail, and the repair's refusal.
std::string run_as_note(const RunAs& who);
std::string run_as_default_detail(const RunAs& who);
std::string run_as_default_refusal(const RunAs& who);
// Why the tool, run as another account, offers no change of the person's default printer
// even though it can read it: the person chooses it in their own account.
std::string run_as_default_not_offered(const RunAs& who);

}  // namespace print_core
