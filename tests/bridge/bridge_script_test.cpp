/*
 * Checks the bridge script template and its rendering. The template must hold each placeholder
 * once, with the built-in domain and word filled in. Rendering must put false and a JSON string
 * literal of the version in their place, and the result must still parse under node.
 */
#include "bridge/bridge_script.hpp"

#include "config/builtin.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tabro::bridge {
namespace {

std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    // The search restarts one character after each match, so overlapping occurrences are counted
    // too.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(BridgeScript, TemplateIsTheScriptFileWithBuiltInsFilled) {
    const auto& tmpl = bridge_script_template();
    EXPECT_EQ(count(tmpl, "__TB_DEV__"), 1u);
    EXPECT_EQ(count(tmpl, "__TB_VERSION__"), 1u);
    EXPECT_EQ(count(tmpl, "@TABRO_"), 0u);
    EXPECT_NE(tmpl.find("var POS_DOMAIN = \"" + std::string(config::pos_domain) + "\";"),
              std::string::npos);
    EXPECT_NE(tmpl.find("var SHELL_WORD = \"" + std::string(config::shell_word) + "\";"),
              std::string::npos);
    EXPECT_NE(tmpl.find("Tabro bridge is not ready"), std::string::npos);
}

TEST(BridgeScript, RendersTheFlagOffAndTheVersionAsAJsonString) {
    struct Case {
        std::string version;
        std::string literal;
    };
    // The cases are an ordinary version, an empty one, one that tries to end the string early,
    // escapes, and bytes that are not UTF-8.
    const Case cases[] = {
        {"3.1.1", "\"3.1.1\""},
        {"", "\"\""},
        {"3.1.1\"; alert(1); \"", R"("3.1.1\"; alert(1); \"")"},
        {"a\\b\nc", R"("a\\b\nc")"},
        {"\xff\xfe", "\"\""},  // not UTF-8: the empty literal
    };
    for (const auto& c : cases) {
        const auto script = render_bridge_script(c.version);
        EXPECT_NE(script.find("var DEV = false;"), std::string::npos) << c.version;
        EXPECT_NE(script.find("var VERSION = " + c.literal + ";"), std::string::npos) << c.version;
        EXPECT_EQ(count(script, "__TB_"), 0u) << c.version;
        // The size check proves nothing else changed: for "3.1.1" the size loses 10 for
        // __TB_DEV__, gains 5 for false, loses 14 for __TB_VERSION__ and gains 7 for the literal.
        EXPECT_EQ(script.size(), bridge_script_template().size() - std::string("__TB_DEV__").size() +
                                     5 - std::string("__TB_VERSION__").size() + c.literal.size())
            << c.version;
    }
}

// The rendered text must stay a valid script whatever the version holds.
TEST(BridgeScript, RenderedScriptParses) {
    // The test is skipped rather than failed where node is not installed.
    if (std::system("command -v node >/dev/null 2>&1") != 0) GTEST_SKIP() << "node not installed";
    std::string pattern = (std::filesystem::temp_directory_path() / "tabro-bridge-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so pattern then names the directory it created.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const auto file = dir / "bridge.js";
    // The second version puts a quote, a backslash, a newline, a closing script tag and U+2028
    // into one string.
    for (const char* version : {"3.1.1", "x\"y\\z\n</script>\u2028"}) {
        std::ofstream(file) << render_bridge_script(version);
        const auto command = "node --check '" + file.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << version;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tabro::bridge
