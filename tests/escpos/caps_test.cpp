// Numbers from the page or the order server cannot make the renderer allocate without bound.

#include "escpos/limits.hpp"
#include "escpos/render.hpp"

#include "bytes_helpers.hpp"

#include <gtest/gtest.h>

#include "support/log_capture.hpp"

using namespace escpos_test;
using nlohmann::json;
using tabro::test::LogCapture;
using tabro::escpos::max_feed_lines;
using tabro::escpos::max_line_columns;
using tabro::escpos::max_output_bytes;
using tabro::escpos::render_escpos;

namespace {

Bytes render_list(const std::vector<json>& list, std::optional<unsigned> columns = std::nullopt)
{
    return render_escpos(list, columns);
}

json command(const char* type, json value) { return {{"type", type}, {"value", std::move(value)}}; }

}  // namespace

TEST(RenderCaps, FeedCountIsCapped)
{
    for (json value : {json(255), json(256), json("9223372036854775807"), json(1e300), json(18446744073709551615ull)}) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(render_list({command("feed", value)}).size(), static_cast<std::size_t>(max_feed_lines));
    }
    EXPECT_EQ(render_list({command("feed", 254)}).size(), 254u);
}

TEST(RenderCaps, LineWidthIsCapped)
{
    EXPECT_EQ(render_list({command("drawline", nullptr)}, 4'000'000'000u), repeat(max_line_columns, '-') + hex("0A"));
    EXPECT_EQ(render_list({command("drawline", nullptr)}, 512), repeat(512, '-') + hex("0A"));

    // Each custom-table cell width, whether given as a fraction of the line or as columns.
    for (json cell : {json{{"text", "a"}, {"width", 1e18}}, json{{"text", "a"}, {"cols", 1ull << 62}},
                      json{{"text", "a"}, {"width", 100}}}) {
        SCOPED_TRACE(cell.dump());
        EXPECT_EQ(render_list({command("tableCustom", json::array({cell}))}),
                  text("a") + repeat(max_line_columns - 1, ' ') + hex("0A"));
    }
    // Below the cap nothing changes.
    EXPECT_EQ(render_list({command("tableCustom", json::array({{{"text", "a"}, {"width", 2}}}))}),
              text("a") + repeat(95, ' ') + hex("0A"));
}

TEST(RenderCaps, ListTooLongStopsBeforeTheCommandThatCrossesTheLimit)
{
    LogCapture log;
    const std::size_t fits = max_output_bytes / 255;
    std::vector<json> list(fits, command("feed", 255));
    ASSERT_LT(max_output_bytes - fits * 255, 200u);
    list.push_back(command("text", std::string(200, 'x')));  // crosses the limit
    list.push_back(command("cut", nullptr));

    const auto bytes = render_list(list);
    EXPECT_EQ(bytes.size(), fits * 255) << "whole commands only, nothing after the one that crossed";
    EXPECT_NE(log.text().find("[WARN] escpos: receipt longer than 8388608 bytes, stopped at command "
                              + std::to_string(fits + 1) + " of " + std::to_string(fits + 2)),
              std::string::npos)
        << log.text();
}

TEST(RenderCaps, OneHugeCustomTableIsDroppedWhole)
{
    // 20,000 cells of 512 columns would be about 10 MB in one command.
    json cells = json::array();
    for (int i = 0; i < 20'000; ++i) cells.push_back({{"text", "x"}, {"cols", 512}});
    const auto bytes = render_list({command("text", "before"), command("tableCustom", cells), command("text", "after")});
    EXPECT_EQ(bytes, text("before\n"));
}

TEST(RenderCaps, LargeButRealListsAreUntouched)
{
    // A long report: 5,000 table lines.
    std::vector<json> list;
    for (int i = 0; i < 5000; ++i) list.push_back(command("table", json::array({"Item", i, "9.99"})));
    EXPECT_EQ(render_list(list).size(), 5000u * 49);
}

TEST(RenderCaps, DeeplyNestedValuesAreReadAsEmptyText)
{
    // Writing such a value out recurses once per level: 200,000 levels overflow the stack.
    // The lists are parsed from text, as a job arrives: copying the value would recurse too.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const auto list = [](const std::string& value) {
        return R"([{"type":"text","value":)" + value + R"(},{"type":"barcode","value":)" + value + "}]";
    };
    EXPECT_EQ(render(list(nested(200'000))), text("\n"));
    EXPECT_EQ(render(list(nested(tabro::escpos::max_value_depth + 1))), text("\n"));
    const std::size_t depth = tabro::escpos::max_value_depth;
    EXPECT_EQ(render(R"([{"type":"text","value":)" + nested(depth) + "}]"), text(nested(depth) + "\n"));
    // An object counts a level like an array.
    EXPECT_EQ(render(R"([{"type":"text","value":[{"a":)" + nested(depth - 1) + "}]}]"), text("\n"));
}
