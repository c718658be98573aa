// Console text in the OEM code page. CTest runs this program twice: with Wine set to a
// US English locale (code page 437) and to Traditional Chinese (950, Big5), the console
// code page of our users; CORVELIN_EXPECT_OEMCP says which.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print_core/platform/console.h"
#include "print_core/platform/env.h"
#include "print_core/system/runner.h"
#include "print_core/system/runner_testing.h"
#include "print_core/system/system.h"
#include "win_test_util.h"

namespace print_core::platform {
namespace {

unsigned expected_codepage() {
    return static_cast<unsigned>(std::stoul(get_env("CORVELIN_EXPECT_OEMCP").value_or("0")));
}

struct DecodeCase {
    const char* why;
    std::string bytes;
    std::string text;
};

std::vector<DecodeCase> cases_for(unsigned cp) {
    if (cp == 437) {
        return {
            {"ASCII", "Reply from 127.0.0.1: bytes=32 TTL=128\r\n",
             "Reply from 127.0.0.1: bytes=32 TTL=128\r\n"},
            {"accents and box drawing", "\x82\x9c\xb0\xb1\xb2", "é£░▒▓"},
            {"every byte has a character", "\x80\xff", "Ç\u00a0"},
            {"empty", "", ""},
        };
    }
    return {
        {"ping's reply line",
         "\xa6\x5e\xc2\xd0\xa6\xdb 127.0.0.1: \xa6\xec\xa4\xb8\xb2\xd5=32 \xae\xc9\xb6\xa1<1ms TTL=128",
         "回覆自 127.0.0.1: 位元組=32 時間<1ms TTL=128"},
        {"printer", "\xa6\x4c\xaa\xed\xbe\xf7", "印表機"},
        {"a lead byte cut off at the end", "ok\xa6", "ok\uFFFD"},
        {"a lead byte before a blank keeps the blank", "\xa6 x", "\uFFFD x"},
        {"a lead byte before a line feed keeps the line", "\xa6\nnext", "\uFFFD\nnext"},
        {"empty", "", ""},
    };
}

TEST(Win32Oem, CodePageIsTheConsoleOne) { EXPECT_EQ(oem_codepage(), expected_codepage()); }

TEST(Win32Oem, DecodesConsoleBytes) {
    for (const auto& c : cases_for(expected_codepage())) {
        EXPECT_EQ(decode_console(c.bytes), c.text) << c.why;
    }
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The whole road of a console program's output: pipe, code page, UTF-8.
TEST(Win32Oem, RunCmdDecodesAChildsOutput) {
    EXPECT_EQ(_oem(), "cp" + std::to_string(expected_codepage()));
    for (const auto& c : cases_for(expected_codepage())) {
        if (c.bytes.empty()) continue;
        const RunResult r = run_cmd(real_system(), {wintest::child_exe(), "hex", hex(c.bytes)}, 30);
        EXPECT_EQ(r.code, 0) << c.why;
        EXPECT_EQ(r.out, c.text) << c.why;
    }
}

}  // namespace
}  // namespace print_core::platform
