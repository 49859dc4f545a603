// The test page: fixed frame around the caller's lines.

#include "print/test_page.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tabro::print::build_test_page;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Builds bytes from integer literals, so control codes and text can be mixed in one expected
// value.
Bytes bytes(std::initializer_list<int> values) { return Bytes(values.begin(), values.end()); }
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Takes a by value and appends b to it, so chains like head + text + tail build new vectors.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A line of 32 dashes; the head and tail share it.
const Bytes rule = text(std::string(32, '-') + "\n");
const Bytes head = bytes({0x1B, 0x40, 0x1B, 0x4D, 0x00, 0x1B, 0x61, 0x01})
    + bytes({0x1B, 0x45, 0x01, 0x1B, 0x35, 0x1B, 0x2D, 0x00}) + rule + text("TABRO TEST PRINT\n")
    + bytes({0x1B, 0x45, 0x00, 0x1B, 0x35, 0x1B, 0x2D, 0x00});
const Bytes tail = rule + bytes({0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x00});

}  // namespace

TEST(TestPage, WithoutLines)
{
    EXPECT_EQ(build_test_page({}), head + tail);
}

TEST(TestPage, LinesGoBetweenTheRulesInOrder)
{
    const std::vector<std::string> lines = {"Printer : 10.0.0.5:9100", "Computer : 0123456789ab", "App : Tabro desktop 3.1.1"};
    EXPECT_EQ(build_test_page(lines), head + text("Printer : 10.0.0.5:9100\nComputer : 0123456789ab\n"
                                                  "App : Tabro desktop 3.1.1\n") + tail);
}

// "é" becomes the single byte 0xE9 and "€" becomes '?'; the 100-character line stays whole, and
// the empty line gives a lone newline.
TEST(TestPage, LinesUseTheSingleByteTextAndAreNotCut)
{
    const std::string long_line(100, 'x');
    const std::vector<std::string> lines = {"Café €", long_line, ""};
    EXPECT_EQ(build_test_page(lines),
              head + text("Caf") + bytes({0xE9, ' ', '?', '\n'}) + text(long_line + "\n") + text("\n") + tail);
}
