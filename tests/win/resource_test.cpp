// The program's Windows resources (corvelin/corvelin.rc), linked into this test program
// so that they are checked without Qt: the manifest, the version information, the icon.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "corvelin_version.h"

namespace {

// Looks in the running program itself (a null module handle) for manifest resource 1 and copies
// its bytes. The length must come from SizeofResource, because resource data carries no
// terminating NUL. A missing resource gives an empty string, which the caller's first assertion
// turns into a failure.
std::string manifest() {
    HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    if (res == nullptr) return {};
    HGLOBAL data = LoadResource(nullptr, res);
    return std::string(static_cast<const char*>(LockResource(data)), SizeofResource(nullptr, res));
}

TEST(Win32Resources, ManifestLetsTheProgramElevateItself) {
    const std::string m = manifest();
    ASSERT_FALSE(m.empty());
    EXPECT_NE(m.find("level=\"asInvoker\""), std::string::npos);
    // Both searches cover the whole manifest text, so the word fails the test even inside an XML
    // comment. With asInvoker Windows starts the program with its caller's rights;
    // requireAdministrator would demand elevation before any of its code ran.
    EXPECT_EQ(m.find("requireAdministrator"), std::string::npos);
    EXPECT_NE(m.find(">PerMonitorV2<"), std::string::npos);
    EXPECT_NE(m.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
    // The program's own identity has the project's version.
    EXPECT_NE(m.find("name=\"Corvelin.PrinterRepair\" version=\"" CORVELIN_VERSION_TEXT ".0\""), std::string::npos);
}

TEST(Win32Resources, VersionInformationNamesTheProduct) {
    const std::wstring self = [] {
        wchar_t buf[MAX_PATH];
        return std::wstring(buf, GetModuleFileNameW(nullptr, buf, MAX_PATH));
    }();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(self.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    // A plain byte buffer for the version block. VerQueryValueW hands out pointers into it rather
    // than copies, so it must outlive both fixed and name, and neither of them is freed.
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(self.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    // The MS half packs two 16-bit numbers, major above minor: version 2.5 would be 0x00020005,
    // giving HIWORD 2 and LOWORD 5.
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), CORVELIN_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), CORVELIN_VERSION_MINOR);

    wchar_t* name = nullptr;
    // The path holds the string table's language and code page in hex: 0404 is Traditional Chinese
    // (Taiwan), 04B0 is 1200, Unicode. A table stored under another pair is not found, even with
    // the right name in it.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040404B0\\ProductName",
                               reinterpret_cast<void**>(&name), &len));
    EXPECT_EQ(std::wstring(name), L"霽川-印表機一鍵修復");
}

TEST(Win32Resources, IconHasEverySizeTheShellAsksFor) {
    HRSRC group = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    auto* dir = static_cast<BYTE*>(LockResource(LoadResource(nullptr, group)));
    for (int size : {16, 24, 32, 48, 256}) {
        const int id = LookupIconIdFromDirectoryEx(dir, TRUE, size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(id, 0) << size;
        // The group resource is only a directory of sizes. The lookup returns the ID of a separate
        // RT_ICON resource, and that one holds the image, so a second find and load is needed.
        HRSRC image = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));  // RT_ICON
        ASSERT_NE(image, nullptr) << size;
        HICON icon = CreateIconFromResourceEx(static_cast<BYTE*>(LockResource(LoadResource(nullptr, image))),
                                              SizeofResource(nullptr, image), TRUE, 0x00030000, size, size,
                                              LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bm{};
        GetObjectW(info.hbmColor, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, size);
        // GetIconInfo creates new bitmaps for the colour and mask parts. They belong to the
        // caller, and DestroyIcon does not free them.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

}  // namespace
