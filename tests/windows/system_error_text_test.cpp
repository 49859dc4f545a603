#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/windows/system_error_text.hpp"

namespace {

// The system's messages end in a line break; inside the program's texts only the message
// itself stands before the code.
TEST(SystemErrorText, TheMessageWithoutItsLineBreakThenTheCode)
{
    for (const DWORD code : {ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND, ERROR_INVALID_PRINTER_NAME}) {
        const std::string text = tabro::platform::system_error_text(code);
        EXPECT_TRUE(std::regex_match(text, std::regex(R"(\S(.*\S)? \(os error )" + std::to_string(code) + R"(\))")))
            << text;
    }
}

TEST(SystemErrorText, ACodeWithoutAMessageIsNamedByItsNumber)
{
    EXPECT_EQ(tabro::platform::system_error_text(0x2BADC0DE), "Unknown error 732807390 (os error 732807390)");
}

}  // namespace
