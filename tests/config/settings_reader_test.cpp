/*
 * Checks read_settings on JSON text and on parsed nlohmann::json values. A record is either an
 * object keyed by name or an array taken by position, and fields left out keep default_settings().
 * Any fault rejects the whole record, giving an error string and no settings. Each table row runs
 * under SCOPED_TRACE with its input, so a failing case names the text that broke it. The last test
 * feeds 400,000 levels of arrays and checks that the reader keeps the same rules at that depth.
 */
#include "config/settings_reader.hpp"

#include <gtest/gtest.h>

using namespace std::string_literals;
using tabro::config::default_settings;
using tabro::config::read_settings;
using tabro::config::Settings;

namespace {

// Copies the defaults and lets a lambda change only the fields a case is about, so each expected
// value names just its difference from default_settings().
Settings with(auto change)
{
    Settings s = default_settings();
    change(s);
    return s;
}

}  // namespace

TEST(SettingsReader, AcceptsObjectsAndPositionalArrays)
{
    // Each pair is input text and the Settings it must yield. Positional rows follow the order
    // pos, customUrl, keepInTray, autostart, orderPopups, zoom, trayHintShown, the same as the
    // Settings initialiser. So ["production","x",false] sets pos, custom_url and keep_in_tray and
    // leaves the other four at their defaults.
    const std::pair<std::string, Settings> cases[] = {
        {"{}", default_settings()},
        {" \t\r\n{}\n ", default_settings()},
        {R"({"pos":"custom"})", with([](Settings& s) { s.pos = "custom"; })},
        // keys by name, in any order; an integer zoom is a double
        {R"({"zoom":2,"trayHintShown":true,"orderPopups":false,"autostart":false,"keepInTray":false,
             "customUrl":"https://a.tabropos.example","pos":"production"})",
         Settings{"production", "https://a.tabropos.example", false, false, false, 2.0, true}},
        // keys of a later version are ignored, whatever their shape
        {R"({"future":{"a":[1,null],"a":2},"zoom":1.5,"Pos":5})", with([](Settings& s) { s.zoom = 1.5; })},
        {R"({"zoom":1.2000000000000002})", with([](Settings& s) { s.zoom = 1.2000000000000002; })},
        {"[]", default_settings()},
        {R"(["production","x",false])", with([](Settings& s) {
             s.pos = "production";
             s.custom_url = "x";
             s.keep_in_tray = false;
         })},
        {R"(["custom","u",false,false,false,0.5,true])", Settings{"custom", "u", false, false, false, 0.5, true}},
        {R"({"customUrl":"\u00e9\"\\\n"})", with([](Settings& s) { s.custom_url = "\u00e9\"\\\n"; })},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto read = read_settings(std::string_view(text));
        // ASSERT ends this iteration before an empty settings is dereferenced, and prints the
        // reader's error to show why it refused.
        ASSERT_TRUE(read.settings) << read.error;
        EXPECT_EQ(*read.settings, expected);
    }
}

TEST(SettingsReader, RejectsTheWholeRecordOnAnyFault)
{
    // text, a piece of the error text
    const std::pair<std::string, std::string> cases[] = {
        {R"({"zoom":null})", "invalid type: null, expected a number for key \"zoom\""},
        {R"({"keepInTray":1})", "invalid type: integer `1`, expected a boolean for key \"keepInTray\""},
        {R"({"pos":5})", "expected a string for key \"pos\""},
        {R"({"pos":null})", "invalid type: null"},
        {R"({"autostart":"true"})", "invalid type: string \"true\", expected a boolean"},
        {R"({"customUrl":[]})", "expected a string"},
        {R"({"zoom":"1.0"})", "expected a number"},
        {R"({"orderPopups":0,"pos":"beta"})", "orderPopups"},
        {R"([5])", "for key \"pos\""},
        {R"(["beta","",true,true,true,1.0,false,"extra"])", "invalid length 8, expected struct Settings with 7 elements"},
        {R"("beta")", "expected struct Settings"},
        {"5", "expected struct Settings"},
        {"null", "invalid type: null, expected struct Settings"},
        {"true", "expected struct Settings"},
        {R"({"pos":"beta","pos":"custom"})", "duplicate field `pos`"},
        {R"({"zoom":1,"future":1,"future":2})", "duplicate field `future`"},
        {"\xEF\xBB\xBF{}", "byte-order mark"},
        {"", "parse error"},
        {"{", "parse error"},
        {"{} x", "parse error"},
        {"{}{}", "parse error"},
        {"{},", "parse error"},
        {"// note\n{}", "parse error"},
        {"{\"pos\":\"be\xfft\"}", "parse error"},   // not UTF-8
        {"{\"zoom\":1e400}", "number overflow"},
        {"{\"pos\":\"beta\",}", "parse error"},
        {"{\"pos\":'beta'}", "parse error"},
        {"\x0c{}", "parse error"},                     // form feed is not a JSON blank
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        const auto read = read_settings(std::string_view(text));
        EXPECT_FALSE(read.settings);
        // Only a piece of the error is matched. The next check requires that no raw nlohmann
        // exception prefix shows up in the text the reader returns.
        EXPECT_NE(read.error.find(error), std::string::npos) << read.error;
        EXPECT_EQ(read.error.find("[json.exception"), std::string::npos) << read.error;
    }
}

TEST(SettingsReader, ParsedValuesFollowTheSameRules)
{
    using nlohmann::json;
    // The overload for an already parsed json ignores an unknown key even when its value is null,
    // as the text reader does.
    const auto accepted = read_settings(json{{"pos", "custom"}, {"other", nullptr}});
    ASSERT_TRUE(accepted.settings);
    EXPECT_EQ(*accepted.settings, with([](Settings& s) { s.pos = "custom"; }));

    const auto positional = read_settings(json::array({"beta", "", false}));
    ASSERT_TRUE(positional.settings);
    EXPECT_FALSE(positional.settings->keep_in_tray);

    EXPECT_NE(read_settings(json{{"zoom", nullptr}}).error.find("zoom"), std::string::npos);
    EXPECT_NE(read_settings(json("beta")).error.find("struct Settings"), std::string::npos);
    // Eight elements are one more than Settings has fields, so the array is refused for its length
    // rather than for its types.
    EXPECT_NE(read_settings(json::array({"a", "b", true, true, true, 1, false, 1})).error.find("invalid length 8"),
              std::string::npos);
}

// A settings file nested hundreds of thousands of levels deep, as a broken or hostile writer
// could leave it: read without running out of stack, by the same rules as a shallow one.
TEST(SettingsReader, DeeplyNestedFilesAreReadWithoutRecursion)
{
    const auto arrays = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    // 400,000 opening brackets, then as many closing ones: 800,000 bytes of well-formed JSON.
    const std::string deep = arrays(400'000);

    // Nested under an unknown key, the deep value is skipped and zoom still applies.
    auto read = read_settings(std::string_view(R"({"future":)" + deep + R"(,"zoom":1.5})"));
    ASSERT_TRUE(read.settings) << read.error;
    EXPECT_EQ(*read.settings, with([](Settings& s) { s.zoom = 1.5; }));

    read = read_settings(std::string_view(R"({"zoom":)" + deep + "}"));
    EXPECT_FALSE(read.settings);
    EXPECT_NE(read.error.find("invalid type: sequence, expected a number"), std::string::npos) << read.error;

    // As a whole record, the deep array is read by position, and its first element, meant for pos,
    // is itself an array; hence the error for key pos.
    read = read_settings(std::string_view(deep));
    EXPECT_FALSE(read.settings);
    EXPECT_NE(read.error.find("for key \"pos\""), std::string::npos) << read.error;
}
