// Whose settings the tool judges: account names as the relaunch passes them, and when two
// names are the same account.
#include "print_core/model/run_as.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace print_core {
namespace {

// The 256-letter name is accepted here and the 257-letter one is refused in the next test, so the
// two tables pin the length limit from both sides.
TEST(ValidAccountName, TakesWindowsAccountNames) {
    const std::vector<std::string> names = {"mei",           "PC\\mei", "DESKTOP-7QK2L\\Chen.Mei",
                                            "AzureAD\\陳美", "o'neil",  "a b",
                                            "user@contoso",  "x$",      std::string(256, 'a')};
    for (const std::string& name : names) {
        EXPECT_TRUE(valid_account_name(name)) << name;
    }
}

TEST(ValidAccountName, RefusesWhatNoAccountIsCalled) {
    // Each row breaks one rule, and the reason beside it is what a failing row prints. The names
    // are std::string because one of them is built by length.
    const struct {
        std::string name;
        const char* why;
    } bad[] = {
        {"", "empty"},
        {std::string(257, 'a'), "longer than any account name"},
        {"\\mei", "an empty domain"},
        {"PC\\", "an empty name"},
        {"A\\B\\mei", "two backslashes"},
        {"mei\n", "a line break would add a line to the footer"},
        {"mei\t", "a control character"},
        {"m\xc2\x85i", "a C1 control character"},
        {"mei\xe2\x80\xaetxt.exe", "a right-to-left override shows the name reversed"},
        {"mei\xff", "not UTF-8"},
        {"mei\"", "a double quote"},
        {"a/b", "a slash"},
        {"a:b", "a colon"},
        {"a|b", "a bar"},
        {"a<b>", "angle brackets"},
        {"a*", "a star"},
        {"a=b", "an equals sign"},
    };
    for (const auto& c : bad) EXPECT_FALSE(valid_account_name(c.name)) << c.why;
}

// A domain counts against a match only when both names carry one. So "mei" equals both "PC\mei"
// and "DOMAIN\mei", while those two differ from each other: the relation is not transitive and
// cannot serve as a key for grouping accounts.
TEST(SameAccount, IgnoresCaseAndAMissingDomain) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"mei", "mei", true},
        {"PC\\Mei", "pc\\mei", true},
        {"PC\\mei", "mei", true},  // the session did not give its domain
        {"mei", "DOMAIN\\mei", true},
        {"PC\\mei", "DOMAIN\\mei", false},  // a local account and a domain account
        {"PC\\admin", "PC\\mei", false},
        {"admin", "mei", false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_account(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(RunAs, OtherOnlyWhenBothAreKnownAndDiffer) {
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
    EXPECT_TRUE((RunAs{"PC\\admin", "PC\\mei"}.other()));
    EXPECT_FALSE((RunAs{"PC\\mei", "mei"}.other()));
    EXPECT_FALSE((RunAs{"PC\\admin", ""}.other()));  // no one logged on: nobody to compare with
    EXPECT_FALSE((RunAs{"", "mei"}.other()));
}

TEST(RunAs, TextsNameBothAccountsWithoutTheirDomainUnlessThatTellsThemApart) {
    const RunAs local{"PC\\admin", "PC\\mei"};
    EXPECT_EQ(run_as_note(local), "檢查的是「admin」的設定，不是「mei」的");
    EXPECT_EQ(run_as_default_detail(local), "看不到「mei」的預設印表機（程式是以「admin」的身分執行）");
    // Both names are "mei" after the backslash, so dropping the domains would name the same person
    // twice; the full names are kept for this pair.
    const RunAs domains{"PC\\mei", "CORP\\mei"};
    EXPECT_EQ(run_as_note(domains), "檢查的是「PC\\mei」的設定，不是「CORP\\mei」的");
}

TEST(RunAs, TheProcessWideValueIsWhatTheEntrySet) {
    // The value belongs to the whole process, so it is copied first and put back at the end;
    // otherwise later tests in the same binary would see these accounts.
    const RunAs before = run_as();
    set_run_as({"PC\\admin", "PC\\mei"});
    EXPECT_EQ(run_as().user, "PC\\admin");
    EXPECT_EQ(run_as().invoker, "PC\\mei");
    set_run_as(before);
}

}  // namespace
}  // namespace print_core
