/*
 * Tests read_os_machine_id against the MachineGuid value under
 * HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Cryptography. The fixture opens the key, saves the value's
 * type and bytes when it exists, lets each test write its own value, and afterwards restores the
 * saved value or deletes what the test wrote. The cases show that only the two string types are
 * read, that outer white space and trailing NULs are dropped, that the result is UTF-8, and that
 * an unpaired surrogate, a blank value or a missing value gives nothing.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/os_machine_id.hpp"

namespace {

constexpr const wchar_t* key_path = L"SOFTWARE\\Microsoft\\Cryptography";

// Puts the given MachineGuid into the registry for one test and restores the prefix's own
// value afterwards.
class MachineGuid : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Opens the key, or creates it when absent; writing under HKEY_LOCAL_MACHINE needs the
        // access asked for here.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_,
                                  nullptr),
                  ERROR_SUCCESS);
        DWORD size = 0;
        // A query with no buffer only reports the value's size in bytes.
        if (RegQueryValueExW(key_, L"MachineGuid", nullptr, &saved_type_, nullptr, &size) == ERROR_SUCCESS) {
            // A buffer of exactly that size for the second query, which reads the bytes
            // themselves.
            saved_.emplace(size);
            ASSERT_EQ(RegQueryValueExW(key_, L"MachineGuid", nullptr, &saved_type_, saved_->data(), &size),
                      ERROR_SUCCESS);
        }
    }
    void TearDown() override
    {
        // The saved bytes go back with their original type, so a test that wrote another type
        // leaves no trace.
        if (saved_)
            RegSetValueExW(key_, L"MachineGuid", 0, saved_type_, saved_->data(), static_cast<DWORD>(saved_->size()));
        else
            RegDeleteValueW(key_, L"MachineGuid");
        RegCloseKey(key_);
    }

    void set(DWORD type, const void* data, std::size_t size)
    {
        ASSERT_EQ(RegSetValueExW(key_, L"MachineGuid", 0, type, static_cast<const BYTE*>(data),
                                 static_cast<DWORD>(size)),
                  ERROR_SUCCESS);
    }
    // Two bytes per UTF-16 unit, NULs in the string included: u"abc" with three NULs is 6 units,
    // so 12 bytes.
    void set_text(DWORD type, const std::u16string& units) { set(type, units.data(), units.size() * 2); }

    HKEY key_ = nullptr;
    DWORD saved_type_ = 0;
    std::optional<std::vector<BYTE>> saved_;
};

TEST_F(MachineGuid, StringValuesAreReadAndTrimmedByTheSharedRule)
{
    struct Case {
        const char* what;
        DWORD type;
        std::u16string units;  // as stored, terminating NULs included
        std::optional<std::string> id;
    };
    // Trimming counts non-ASCII spaces too, while case and inner spaces are kept; a character
    // outside the BMP, stored as a surrogate pair, comes back as UTF-8.
    const Case cases[] = {
        {"spaces and case kept for the hash", REG_SZ, u" \t3F2504E0-4F89-11D3-9A0C-0305E82C3301\u3000\n" + std::u16string(1, 0),
         "3F2504E0-4F89-11D3-9A0C-0305E82C3301"},
        {"not expanded", REG_EXPAND_SZ, u"%SystemRoot%-id" + std::u16string(1, 0), "%SystemRoot%-id"},
        {"no terminating NUL", REG_SZ, u"abc", "abc"},
        {"several trailing NULs", REG_SZ, u"abc" + std::u16string(3, 0), "abc"},
        {"inner white space stays", REG_SZ, u" a b " + std::u16string(1, 0), "a b"},
        {"outside the BMP", REG_SZ, u"id-\U0001F5A8" + std::u16string(1, 0), "id-\U0001F5A8"},
        {"blank", REG_SZ, u"\u2003 \t" + std::u16string(1, 0), std::nullopt},
        {"empty", REG_SZ, std::u16string(1, 0), std::nullopt},
        {"unpaired surrogate", REG_SZ, std::u16string{u'a', char16_t(0xD83D), u'b', 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case overwrites the same value, so no case depends on an earlier one.
        set_text(c.type, c.units);
        EXPECT_EQ(tabro::platform::read_os_machine_id(), c.id);
    }
}

TEST_F(MachineGuid, OtherValueTypesAndAMissingValueGiveNothing)
{
    const std::u16string guid = u"3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    set(REG_BINARY, guid.data(), guid.size() * 2);
    EXPECT_EQ(tabro::platform::read_os_machine_id(), std::nullopt);
    set(REG_MULTI_SZ, (guid + std::u16string(2, 0)).data(), (guid.size() + 2) * 2);
    EXPECT_EQ(tabro::platform::read_os_machine_id(), std::nullopt);
    const DWORD number = 7;
    set(REG_DWORD, &number, sizeof number);
    EXPECT_EQ(tabro::platform::read_os_machine_id(), std::nullopt);

    // Deleting the value here is undone by TearDown, which writes the saved one back.
    ASSERT_EQ(RegDeleteValueW(key_, L"MachineGuid"), ERROR_SUCCESS);
    EXPECT_EQ(tabro::platform::read_os_machine_id(), std::nullopt);
}

TEST_F(MachineGuid, TheInstallationsOwnValueIsRead)
{
    // SetUp saved the value before this test touched it, so this checks the environment's own
    // MachineGuid.
    ASSERT_TRUE(saved_) << "the Wine prefix has a MachineGuid of its own";
    ASSERT_EQ(saved_type_, static_cast<DWORD>(REG_SZ));
    auto id = tabro::platform::read_os_machine_id();
    ASSERT_TRUE(id);
    // 36 is the length of a GUID in its 8-4-4-4-12 form without braces.
    EXPECT_EQ(id->size(), 36u) << *id;
}

}  // namespace
