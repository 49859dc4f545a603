#include "bridge/page_emitter.hpp"

#include <gtest/gtest.h>

#include "bridge/trusted_document.hpp"

#include "support/fake_page.hpp"
#include "support/log_capture.hpp"

using nlohmann::json;
using tabro::bridge::build_emit_script;
using tabro::bridge::emit_reply;
using tabro::bridge::emit_to_main;
using tabro::bridge::emit_to_webview;
using tabro::bridge::only_in_trusted_document;
using tabro::test::FakePage;

namespace {
const std::string trusted = "https://shop.tabropos.example/pos";
}

TEST(EmitScript, ExactText)
{
    json keys_added_backwards = json::object();
    keys_added_backwards["zeta"] = 1;
    keys_added_backwards["Zed"] = json::object({{"b", 2.0}, {"a", nullptr}});
    keys_added_backwards["\u00e9"] = true;
    keys_added_backwards["alpha"] = json::array({1, 1.5, "x"});

    const std::pair<json, const char*> cases[] = {
        {json(nullptr), "null"},
        {json(1.0), "1.0"},
        {json(5), "5"},
        {json(1.1 + 0.1), "1.2000000000000002"},
        {json("a\"b\\c\n\u00e9\u2028</script>"), "\"a\\\"b\\\\c\\n\u00e9\u2028</script>\""},
        {keys_added_backwards, "{\"Zed\":{\"a\":null,\"b\":2.0},\"alpha\":[1,1.5,\"x\"],\"zeta\":1,\"\u00e9\":true}"},
        {json("not \xff UTF-8"), "null"},
        {json::object({{"ok", "fine"}, {"bad", "\xc3"}}), "null"},
    };
    for (const auto& [payload, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(build_emit_script("printContentResponse", payload),
                  std::string("window.__tbEmit&&window.__tbEmit(\"printContentResponse\",") + text + ")");
    }
    EXPECT_EQ(build_emit_script("a\"\\\n\u00e9", json::object()), "window.__tbEmit&&window.__tbEmit(\"a\\\"\\\\\\n\u00e9\",{})");
}

TEST(EmitScript, ArraysAndObjectsBelowTheHundredthLevelAreWrittenAsNull)
{
    const auto nested = [](std::size_t levels, json innermost) {
        for (std::size_t i = 0; i < levels; ++i) innermost = json::array({std::move(innermost)});
        return innermost;
    };
    const auto brackets = [](std::size_t levels, const std::string& inside) {
        return std::string(levels, '[') + inside + std::string(levels, ']');
    };
    const std::string prefix = "window.__tbEmit&&window.__tbEmit(\"c\",";
    const std::pair<json, std::string> cases[] = {
        {nested(100, 7), brackets(100, "7")},
        {nested(100, json::object()), brackets(100, "null")},
        {nested(101, 7), brackets(100, "null")},
        {nested(50'000, 7), brackets(100, "null")},
        // Only the deep branch is cut; its shallow neighbours stay whole.
        {json{{"deep", nested(200, 1)}, {"flat", {1, 2}}, {"ok", true}},
         "{\"deep\":" + brackets(99, "null") + ",\"flat\":[1,2],\"ok\":true}"},
    };
    for (const auto& [payload, text] : cases) {
        SCOPED_TRACE(text.substr(0, 120));
        EXPECT_EQ(build_emit_script("c", payload), prefix + text + ")");
    }
}

TEST(EmitToWebview, AScriptTooLargeForAPageIsDroppedWithOneWarning)
{
    tabro::test::LogCapture logs;
    FakePage page("main", trusted);
    const std::string prefix = "window.__tbEmit&&window.__tbEmit(\"systemlogs\",\"";
    const std::size_t fits =
        tabro::bridge::max_emit_script_bytes - only_in_trusted_document("").size() - prefix.size() - 2;

    emit_to_webview(page, "systemlogs", json(std::string(fits, 'x')));
    ASSERT_EQ(page.scripts.size(), 1u);
    EXPECT_EQ(page.scripts[0].size(), tabro::bridge::max_emit_script_bytes);
    page.scripts.clear();

    emit_to_webview(page, "systemlogs", json(std::string(fits + 1, 'x')));
    EXPECT_TRUE(page.scripts.empty());
    EXPECT_EQ(
        logs.lines_ending("emit: systemlogs dropped, its script of " +
                          std::to_string(tabro::bridge::max_emit_script_bytes + 1) + " bytes is too large for a page")
            .size(),
        1u)
        << logs.text();
}

TEST(EmitToWebview, DeliversOnlyToTrustedPages)
{
    FakePage page("popup-1", trusted);
    emit_to_webview(page, "systemlogs", json{{"b", 1}, {"a", 2}});
    emit_reply(page, "connect-mqtt-reply", json("already connected"));
    EXPECT_EQ(page.scripts,
              (std::vector<std::string>{
                  only_in_trusted_document("window.__tbEmit&&window.__tbEmit(\"systemlogs\",{\"a\":2,\"b\":1})"),
                  only_in_trusted_document(
                      "window.__tbEmit&&window.__tbEmit(\"connect-mqtt-reply\",\"already connected\")"),
              }));

    for (const auto& address : std::vector<std::optional<std::string>>{
             "http://shop.tabropos.example/", "tabro://localhost/index.html", "https://evil.example/", "not a url",
             std::nullopt}) {
        FakePage untrusted("main", address);
        emit_to_webview(untrusted, "systemlogs", json::object());
        emit_reply(untrusted, "systemlogs", json::object());
        EXPECT_TRUE(untrusted.scripts.empty()) << address.value_or("(unreadable)");
    }
}

TEST(EmitToMain, FindsTheMainWindowByLabel)
{
    auto main = std::make_shared<FakePage>("main", trusted);
    auto other = std::make_shared<FakePage>("settings", trusted);
    std::vector<std::string> asked;
    const tabro::bridge::FindPage find = [&](std::string_view label) -> std::shared_ptr<tabro::framework::Page> {
        asked.emplace_back(label);
        if (label == "main") return main;
        if (label == "settings") return other;
        return nullptr;
    };
    emit_to_main(find, "mqtt-message", json{{"topic", "t"}});
    EXPECT_EQ(asked, std::vector<std::string>{"main"});
    EXPECT_EQ(main->scripts, std::vector<std::string>{only_in_trusted_document(
                                 "window.__tbEmit&&window.__tbEmit(\"mqtt-message\",{\"topic\":\"t\"})")});
    EXPECT_TRUE(other->scripts.empty());

    main->address = "https://accounts.sign-in.example/";
    emit_to_main(find, "mqtt-message", json::object());
    EXPECT_EQ(main->scripts.size(), 1u);

    // No main window, or no way to look one up: nothing happens.
    emit_to_main([](std::string_view) { return std::shared_ptr<tabro::framework::Page>(); }, "x", json::object());
    emit_to_main(tabro::bridge::FindPage(), "x", json::object());
}
