/*
 * Builds the test page as a list of JSON commands for the ESC/POS renderer: a bold centred title
 * between two 32-dash rules, the caller's lines in normal style, then a cut.
 */
#include "print/test_page.hpp"

#include "escpos/render.hpp"

#include <nlohmann/json.hpp>

namespace tabro::print {

std::vector<std::uint8_t> build_test_page(std::span<const std::string> lines)
{
    using nlohmann::json;
    const std::string rule(32, '-');
    std::vector<json> commands = {
        {{"type", "font"}, {"value", "a"}},
        {{"type", "align"}, {"value", "ct"}},
        {{"type", "style"}, {"value", "b"}},
        {{"type", "text"}, {"value", rule}},
        {{"type", "text"}, {"value", "TABRO TEST PRINT"}},
        {{"type", "style"}, {"value", "normal"}},
    };
    // Each caller line becomes one text command, in the order given; an empty list leaves only the
    // title and the two rules.
    for (const auto& line : lines) commands.push_back({{"type", "text"}, {"value", line}});
    commands.push_back({{"type", "text"}, {"value", rule}});
    commands.push_back({{"type", "cut"}});

    // A fixed width, so the "font" command above cannot change it.
    std::vector<std::uint8_t> page = {0x1B, 0x40};
    const auto body = escpos::render_escpos(commands, 48);
    page.insert(page.end(), body.begin(), body.end());
    return page;
}

}  // namespace tabro::print
