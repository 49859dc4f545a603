// What the emitter writes, run by a real script engine (node's vm, a V8 context with a stand-in
// page emitter): no payload may make the script throw, and the page gets the payload itself.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "bridge/page_emitter.hpp"
#include "support/temp_folder.hpp"

using nlohmann::json;
using tabro::bridge::build_emit_script;
using tabro::test::TempFolder;
using tabro::test::write_file;

namespace {

// Evaluates each script in a fresh context; for each, either what __tbEmit received or the
// text of what was thrown.
constexpr const char* runner = R"js(
const vm = require('node:vm');
const fs = require('node:fs');
const scripts = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const out = scripts.map((script) => {
  const calls = [];
  const context = vm.createContext({ window: { __tbEmit: (channel, payload) => calls.push([channel, payload]) } });
  try {
    vm.runInContext(script, context);
    return { calls: JSON.parse(JSON.stringify(calls)) };
  } catch (e) {
    return { threw: String(e) };
  }
});
process.stdout.write(JSON.stringify(out));
)js";

std::vector<json> run_in_engine(const std::vector<std::string>& scripts)
{
    TempFolder folder;
    write_file(folder / "runner.js", runner);
    write_file(folder / "scripts.json", json(scripts).dump());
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

    std::vector<std::string> scripts;
    for (const auto& c : cases) scripts.push_back(build_emit_script(c.channel, c.payload));
    // The same deep record written whole, as it was before the cut: the engine must refuse
    // it, or this test could not tell.
    scripts.push_back("window.__tbEmit&&window.__tbEmit(\"systemlogs\"," +
                      systemlogs_with(nested_arrays(10'000, 1)).dump() + ")");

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
