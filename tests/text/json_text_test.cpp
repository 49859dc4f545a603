#include "text/json_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

using nlohmann::json;

TEST(JsonNumberText, ShortestDigitsInPlainOrExponentForm)
{
    const std::pair<double, const char*> cases[] = {
        {1e20, "1e20"},
        {1e-7, "1e-7"},
        {1.234e-7, "1.234e-7"},
        {-1.5e300, "-1.5e300"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {17.0, "17.0"},  // a whole value keeps its point, as it is not an integer in JSON
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        // Where plain notation ends: below 1e16 and from 1e-5 on.
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e16"},
        {12345678901234567.0, "1.2345678901234568e16"},
        {1e-5, "0.00001"},
        {1.25e-5, "0.0000125"},
        {1e-6, "1e-6"},
        {123.456, "123.456"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tabro::text::json_number_text(value), text);
    }
}

TEST(CompactJson, WritesEveryKindOfValueCompactly)
{
    const json value = json::parse(
        R"({"b": [1e20, -3, 18446744073709551615, true, null, "x\"y\n"], "a": {"n": 1e-7, "e": []}, "c": {}})");
    EXPECT_EQ(tabro::text::compact_json(value),
              R"({"a":{"e":[],"n":1e-7},"b":[1e20,-3,18446744073709551615,true,null,"x\"y\n"],"c":{}})");
    // A value built in code may hold bytes that are not UTF-8, in texts and in keys.
    const json bad = {{std::string("k\xff"), std::string("v\xff")}};
    EXPECT_EQ(tabro::text::compact_json(bad), "{\"k\xef\xbf\xbd\":\"v\xef\xbf\xbd\"}");
}
