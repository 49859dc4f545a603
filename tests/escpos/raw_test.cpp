// "raw": hexadecimal text or byte arrays, and the warning for text that is not hex.

#include "escpos/render.hpp"

#include "bytes_helpers.hpp"

#include <gtest/gtest.h>

#include "support/log_capture.hpp"

using namespace escpos_test;
using nlohmann::json;
using tabro::test::LogCapture;

namespace {

// Counts matches of needle, resuming one character past the start of each match, so overlapping
// matches each count: count("aaa", "aa") is 2.
std::size_t count(const std::string& haystack, const std::string& needle)
{
    std::size_t n = 0;
    for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

}  // namespace

// Hex text may be in either case, with blanks, colons, line breaks and Unicode blanks as
// separators. A number is read as its decimal text, so 1234 gives 12 34. In an array, 256 and 300
// keep their low byte (00 and 2C), while -1, 2.5 and "1B" are dropped.
TEST(RenderRaw, HexTextAndByteArrays)
{
    check({
        {"hex text", R"([{"type":"raw","value":"1B40"}])", hex("1B 40")},
        {"lower case with colons", R"([{"type":"raw","value":"1b:40"}])", hex("1B 40")},
        {"over two lines with blanks", R"([{"type":"raw","value":" 1B\n40\t"}])", hex("1B 40")},
        {"Unicode blanks are separators too", R"([{"type":"raw","value":"1B\u00a040"}])", hex("1B 40")},
        {"number becomes its text", R"([{"type":"raw","value":1234}])", hex("12 34")},
        {"array of byte numbers", R"([{"type":"raw","value":[27,64]}])", hex("1B 40")},
        {"array: low bits of non-negative integers only", R"([{"type":"raw","value":[256,-1,2.5,"1B",300]}])",
         hex("00 2C")},
        {"empty array", R"([{"type":"raw","value":[]}])", {}},
        {"null", R"([{"type":"raw"}])", {}},
    });
}

TEST(RenderRaw, TextThatIsNotHexIsSkippedWithOneWarningEach)
{
    // Each raw value is paired with the number of warnings it must log. Empty text, or text of
    // separators alone, gives no bytes and no warning.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"1B4", 1},     // odd length
        {"0x1B", 1},    // not hexadecimal
        {"1Bé4", 1},    // a non-ASCII letter
        {"", 0},        // empty: nothing and no warning
        {" : \n", 0},   // only separators
    };
    for (const auto& [value, warnings] : cases) {
        SCOPED_TRACE(value);
        // A fresh capture for each case, so warnings from the previous case are not counted again.
        LogCapture log;
        const auto bytes = render(json::array({{{"type", "raw"}, {"value", value}}, {{"type", "text"}, {"value", "a"}}}).dump());
        EXPECT_EQ(show(bytes), "a<0A>") << "the rest of the list still prints";
        const auto lines = log.text();
        EXPECT_EQ(count(lines, "[tabro_desktop_lib::escpos][WARN] escpos: raw value is not hex, skipped"), warnings)
            << lines;
    }
}
