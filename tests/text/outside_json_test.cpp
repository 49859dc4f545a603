// JSON from outside the program is refused while parsed once it nests too deep, so no later
// copy or write-out can run out of stack on it.

#include "text/outside_json.hpp"

#include <gtest/gtest.h>

#include <string>

using tabro::text::max_order_json_depth;
using tabro::text::max_page_json_depth;
using tabro::text::parse_outside_json;

namespace {

std::string arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

std::string objects(std::size_t levels)
{
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += R"({"a":)";
    text += "1";
    text.append(levels, '}');
    return text;
}

}  // namespace

TEST(OutsideJson, RefusesNestingPastTheLimitAndKeepsEverythingElse)
{
    const std::size_t limit = max_order_json_depth;
    struct Case {
        std::string text;
        bool parsed;
    };
    const Case cases[] = {
        {arrays(limit), true},
        {objects(limit), true},
        {arrays(limit + 1), false},
        {objects(limit + 1), false},
        // Objects and arrays count alike.
        {R"({"a":)" + arrays(limit - 1) + "}", true},
        {R"({"a":)" + arrays(limit) + "}", false},
        // Brackets inside strings are text, not nesting.
        {"\"" + arrays(limit + 1) + "\"", true},
        // Deep in one member, shallow in the next: the deepest point decides.
        {"[1," + arrays(limit) + ",2]", false},
        {"[1," + arrays(limit - 1) + ",2]", true},
        {"42", true},
        {"", false},
        {"[1,", false},
        {"{} {}", false},
    };
    for (const auto& c : cases) {
        const auto value = parse_outside_json(c.text, limit);
        EXPECT_EQ(!value.is_discarded(), c.parsed) << c.text.substr(0, 80) << " (" << c.text.size() << " bytes)";
    }
    EXPECT_EQ(parse_outside_json(R"({"n":[1,{"b":"x"}]})", limit), nlohmann::json::parse(R"({"n":[1,{"b":"x"}]})"));
    EXPECT_TRUE(parse_outside_json(arrays(3), 2).is_discarded());
    EXPECT_FALSE(parse_outside_json(arrays(2), 2).is_discarded());
}

// Hundreds of thousands of levels, as a hostile message would send them: refused, and
// nothing of the value is left to copy.
TEST(OutsideJson, VeryDeepTextIsRefusedWithoutRunningOutOfStack)
{
    for (const std::size_t limit : {max_order_json_depth, max_page_json_depth}) {
        EXPECT_TRUE(parse_outside_json(arrays(400'000), limit).is_discarded());
        EXPECT_TRUE(parse_outside_json(objects(200'000), limit).is_discarded());
        // Unclosed: refused for its depth before the parser finds the missing end.
        EXPECT_TRUE(parse_outside_json(std::string(400'000, '['), limit).is_discarded());
    }
}
