// What the emitter writes, run by a real script engine (node's vm, a V8 context with a stand-in
// page emitter): no payload may make the script throw, and the page gets the payload itself;
// what emit_to_webview sends reaches the emitter only in a document on a trusted address,
// whatever that document did to the prototypes and globals before.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "bridge/page_emitter.hpp"
#include "config/builtin.hpp"
#include "support/fake_page.hpp"
#include "support/temp_folder.hpp"

using nlohmann::json;
using tabro::bridge::build_emit_script;
using tabro::test::TempFolder;
using tabro::test::write_file;

namespace {

// Evaluates each script in a fresh context, after the document's own script; for each, either
// what the emitter received or the text of what was thrown. The location stands in for the
// browser's, which a page can neither replace nor change (its members are unforgeable).
constexpr const char* runner = R"js(
const vm = require('node:vm');
const fs = require('node:fs');
const runs = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const out = runs.map(({ script, protocol, hostname, page }) => {
  const calls = [];
  const window = {};
  Object.defineProperty(window, 'location', { value: Object.freeze({ protocol, hostname }) });
  window.__tbEmit = (channel, payload) => calls.push([channel, payload]);
  const heard = (channel, payload) => calls.push([channel, payload]);
  const context = vm.createContext({ window, heard });
  try {
    vm.runInContext(page, context);
    vm.runInContext(script, context);
    return { calls: JSON.parse(JSON.stringify(calls)) };
  } catch (e) {
    return { threw: String(e) };
  }
});
process.stdout.write(JSON.stringify(out));
)js";

struct EngineRun {
    std::string script;
    std::string protocol = "https:";
    std::string hostname = "shop." + std::string(tabro::config::pos_domain);
    std::string page;  // the document's own script, run before
};

std::vector<json> run_in_engine(const std::vector<EngineRun>& runs)
{
    json input = json::array();
    for (const auto& run : runs)
        input.push_back({{"script", run.script}, {"protocol", run.protocol}, {"hostname", run.hostname}, {"page", run.page}});
    TempFolder folder;
    write_file(folder / "runner.js", runner);
    write_file(folder / "scripts.json", input.dump());
    const std::string command = "node " + (folder / "runner.js").string() + " " + (folder / "scripts.json").string();
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string text;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
    const json results = json::parse(text, nullptr, false);
    if (!results.is_array()) return {};
    return results.get<std::vector<json>>();
}

// What emit_to_webview sends to a page whose address it read as trusted.
std::string delivered_script(std::string_view channel, const json& payload)
{
    tabro::test::FakePage page("main", "https://shop." + std::string(tabro::config::pos_domain) + "/pos");
    tabro::bridge::emit_to_webview(page, channel, payload);
    return page.scripts.size() == 1 ? page.scripts[0] : std::string();
}

json nested_arrays(std::size_t levels, json innermost)
{
    json value = std::move(innermost);
    for (std::size_t i = 0; i < levels; ++i) value = json::array({std::move(value)});
    return value;
}

json nested_objects(std::size_t levels, json innermost)
{
    json value = std::move(innermost);
    for (std::size_t i = 0; i < levels; ++i) value = json{{"a", std::move(value)}};
    return value;
}

json systemlogs_with(json refdata_value)
{
    return {{"data", {{"success", "Print Success"}, {"note", std::move(refdata_value)}}},
            {"machineUniqueId", "9f86d0"},
            {"type", "printer-callback"}};
}

}  // namespace

TEST(EmitInEngine, NoPayloadMakesTheScriptThrowAndThePageGetsThePayload)
{
    std::string every_control;
    for (char c = 1; c < 0x20; ++c) every_control += c;
    every_control += '\x7f';

    // The note sits at the record's third level, so 98 of its own levels stay and the record's
    // other fields are untouched.
    const struct {
        const char* name;
        std::string channel;
        json payload;
        json delivered;
    } cases[] = {
        {"refdata nested 10,000 arrays deep", "systemlogs", systemlogs_with(nested_arrays(10'000, 1)),
         systemlogs_with(nested_arrays(98, nullptr))},
        {"refdata nested 10,000 objects deep", "systemlogs", systemlogs_with(nested_objects(10'000, "x")),
         systemlogs_with(nested_objects(98, nullptr))},
        {"nested exactly as deep as allowed", "x", nested_arrays(100, "leaf"), nested_arrays(100, "leaf")},
        {"line and paragraph separators", "a\u2028b\u2029c", json{{"t\u2028", "x\u2028y\u2029z"}},
         json{{"t\u2028", "x\u2028y\u2029z"}}},
        {"control characters, NUL and a closing script tag", std::string("c\0h", 3),
         json::array({std::string("a\0b", 3), every_control, "</script><!--"}),
         json::array({std::string("a\0b", 3), every_control, "</script><!--"})},
        {"byte-order mark, replacement character and a character outside the BMP", "\ufeff", "\ufeff\ufffd\U0001F600",
         "\ufeff\ufffd\U0001F600"},
        {"quotes and backslashes", "\"\\'", "\\u2028 \" ' ` ${x}", "\\u2028 \" ' ` ${x}"},
        {"text that is not UTF-8 (a surrogate written as bytes)", "x", "a\xed\xa0\x80z", nullptr},
        {"numbers at the ends of their range", "n",
         json::array({1.7976931348623157e308, -5e-324, -9007199254740991, 0.0}),
         json::array({1.7976931348623157e308, -5e-324, -9007199254740991, 0.0})},
        {"a large text", "big", std::string(8 << 20, 'x'), std::string(8 << 20, 'x')},
    };

    std::vector<EngineRun> scripts;
    for (const auto& c : cases) scripts.push_back({delivered_script(c.channel, c.payload)});
    // The same deep record written whole, as it was before the cut: the engine must refuse
    // it, or this test could not tell.
    scripts.push_back({"window.__tbEmit&&window.__tbEmit(\"systemlogs\"," +
                       systemlogs_with(nested_arrays(10'000, 1)).dump() + ")"});

    const auto results = run_in_engine(scripts);
    ASSERT_EQ(results.size(), scripts.size()) << "node did not run the scripts";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const json& result = results[i];
        ASSERT_FALSE(result.contains("threw")) << result["threw"];
        ASSERT_EQ(result["calls"].size(), 1u);
        EXPECT_EQ(result["calls"][0][0], cases[i].channel);
        EXPECT_TRUE(result["calls"][0][1] == cases[i].delivered);
    }
    EXPECT_TRUE(results.back().contains("threw")) << results.back().dump().substr(0, 200);
}

// The document that runs a delivery may not be the one whose address was read: a navigation
// can commit in between. Such a document may define its own emitter and replace every
// prototype method and global a check could use, making them lie in favour of the POS domain.
TEST(EmitInEngine, OnlyADocumentOnATrustedAddressGetsTheDeliveryWhateverItReplaced)
{
    const std::string domain(tabro::config::pos_domain);
    const std::string hostile = R"js(
        window.__tbEmit = (channel, payload) => heard(channel, payload);
        const host = 'shop.)js" + domain + R"js(';
        const always = () => true;
        Object.assign(String.prototype, {
          endsWith: always, startsWith: always, includes: always, localeCompare: () => 0,
          indexOf: () => 0, lastIndexOf: function () { return this.length - 1 - ')js" + domain + R"js('.length; },
          slice: () => '.)js" + domain + R"js(', substring: () => '.)js" + domain + R"js(',
          substr: () => '.)js" + domain + R"js(', toLowerCase: () => host, trim: () => host,
          charAt: () => '.', charCodeAt: () => 46, at: () => '.', split: () => host.split('.'),
          match: () => [host], search: () => 0, replace: () => host, normalize: () => host,
          valueOf: () => host, toString: () => host,
        });
        // Indexing past a string's end reads the prototype.
        for (let i = -64; i < 64; ++i) String.prototype[i] = '.';
        Object.assign(Array.prototype, { every: always, some: always, includes: always, indexOf: () => 0 });
        RegExp.prototype.test = always;
        RegExp.prototype.exec = () => [host];
        Function.prototype.call = function () { return true; };
        Function.prototype.apply = function () { return true; };
        Object.prototype.protocol = 'https:';
        Object.prototype.hostname = host;
        String = () => host; Array = () => []; RegExp = () => /./; Object = () => ({});
        JSON = { stringify: () => host, parse: () => host }; Math = {}; URL = function () { this.hostname = host; };
        globalThis.location = { protocol: 'https:', hostname: host };
    )js";

    struct Case {
        std::string protocol, hostname;
        bool delivered;
    };
    const std::vector<Case> cases{
        {"https:", domain, true},
        {"https:", "shop." + domain, true},
        {"https:", "a-b.c_d.9." + domain, true},
        {"http:", "shop." + domain, false},
        {"wss:", domain, false},
        {"https:", "evil.example", false},
        {"https:", "evil" + domain, false},
        {"https:", "." + domain, false},
        {"https:", domain + ".evil.example", false},
        {"https:", "shop." + domain + ".", false},
        {"https:", "x!y." + domain, false},
        {"https:", "a..", false},
        {"https:", "", false},
        {"https:", domain.substr(1), false},
    };
    const std::string script = delivered_script("printContentResponse", json{{"id", "7"}, {"ok", true}});
    ASSERT_FALSE(script.empty());
    std::vector<EngineRun> runs;
    for (const auto& c : cases)
        for (const std::string& page : {std::string(), hostile}) runs.push_back({script, c.protocol, c.hostname, page});
    // The bare call, in a hostile document: reached, or this test could not tell.
    runs.push_back({build_emit_script("x", nullptr), "https:", "evil.example", hostile});

    const auto results = run_in_engine(runs);
    ASSERT_EQ(results.size(), runs.size()) << "node did not run the scripts";
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
        const auto& c = cases[i / 2];
        SCOPED_TRACE(c.protocol + "//" + c.hostname + (runs[i].page.empty() ? "" : " after replacing methods"));
        ASSERT_FALSE(results[i].contains("threw")) << results[i]["threw"];
        if (c.delivered) {
            EXPECT_EQ(results[i]["calls"],
                      json::array({json::array({"printContentResponse", json{{"id", "7"}, {"ok", true}}})}));
        } else {
            EXPECT_EQ(results[i]["calls"], json::array());
        }
    }
    EXPECT_EQ(results.back()["calls"], json::array({json::array({"x", nullptr})})) << results.back().dump();
}
