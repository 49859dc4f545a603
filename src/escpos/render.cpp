/*
 * Renders a list of JSON command objects into ESC/POS bytes. render_receipt reads each element's
 * "type" and "value" and maps the type to a Command through a fixed table. render_one then appends
 * that command's bytes to one shared RenderState, whose column width the "font" command and the
 * table commands also read. After every command the output size is checked against
 * max_output_bytes; the command that crosses it is undone, and rendering stops with the receipt
 * marked incomplete. Unknown types are logged and skipped, and an element that is not an object,
 * or has no string "type", counts as unknown.
 */
#include "escpos/render.hpp"

#include "escpos/chars.hpp"
#include "escpos/commands.hpp"
#include "escpos/limits.hpp"
#include "escpos/values.hpp"
#include "runtime/log.hpp"

#include <algorithm>
#include <string>
#include <string_view>

namespace tabro::escpos {

namespace {

// ignored and unknown both produce no bytes; only unknown is logged.
enum class Command {
    text, feed, cut, drawline, font, align, size, style, marginleft, code_table, cashdraw,
    qrcode, barcode, table, table_custom, raw, ignored, unknown,
};

Command command_of(std::string_view type)
{
    struct Entry {
        std::string_view name;
        Command command;
    };
    // Names are matched exactly: "Text" is not "text".
    static constexpr Entry entries[] = {
        {"text", Command::text},
        {"feed", Command::feed},
        {"cut", Command::cut},
        {"drawline", Command::drawline},
        {"font", Command::font},
        {"align", Command::align},
        {"size", Command::size},
        {"style", Command::style},
        {"marginleft", Command::marginleft},
        {"setCharacterCodeTable", Command::code_table},
        {"cashdraw", Command::cashdraw},
        {"qrcode", Command::qrcode},
        {"qrimage", Command::qrcode},
        {"barcode", Command::barcode},
        {"table", Command::table},
        {"tableCustom", Command::table_custom},
        {"raw", Command::raw},
        // Settings the page sends that these printers have no use for.
        {"model", Command::ignored},
        {"encode", Command::ignored},
        {"marginright", Command::ignored},
        {"marginright ", Command::ignored},
        {"marginbottom", Command::ignored},
    };
    // A linear scan of a short table. The empty type, from a missing or non-string "type", matches
    // nothing.
    for (const auto& e : entries) {
        if (e.name == type) return e.command;
    }
    return Command::unknown;
}

// Upper-cases the value's text so "ct", "Ct" and "CT" compare alike.
std::string upper_text(const nlohmann::json& value)
{
    std::string holder;
    return upper_for_match(escpos_value_view(value, holder));
}

// Clamps into [0, hi] before narrowing, so -3 gives 0 and 300 with hi 255 gives 255 instead of
// wrapping.
std::uint8_t clamp_byte(std::int64_t n, std::int64_t hi)
{
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(n, 0, hi));
}

void render_size(const nlohmann::json& value, Bytes& out)
{
    std::uint8_t n = 0;
    if (value.is_array() && !value.empty()) {
        // GS ! takes the width multiplier in the high nibble and the height in the low one, each
        // clamped to 0..7. For example, [1, 2] gives 0x12 and [3] gives 0x30. A non-array or empty
        // array gives 0, normal size.
        const auto w = clamp_byte(escpos_value_int(value[0], 0), 7);
        const auto h = value.size() > 1 ? clamp_byte(escpos_value_int(value[1], 0), 7) : 0;
        n = static_cast<std::uint8_t>(w * 16 + h);
    }
    append(out, {0x1D, 0x21, n});
}

void render_font(const nlohmann::json& value, RenderState& state)
{
    const std::string font = upper_text(value);
    const std::uint8_t n = font == "B" ? 1 : font == "C" ? 2 : 0;
    append(state.bytes, {0x1B, 0x4D, n});
    // The width follows the text exactly: "A" gives 42 and any other value gives 56. A width
    // passed in by the caller is never changed.
    if (!state.columns_fixed) state.columns = font == "A" ? 42 : 56;
}

void render_one(Command command, const nlohmann::json& value, RenderState& state)
{
    auto& out = state.bytes;
    switch (command) {
    case Command::text: {
        std::string holder;
        escpos_text_line(out, escpos_value_view(value, holder));
        break;
    }
    case Command::feed: {
        // A missing or unreadable value feeds one line, and so do 0 and negatives. Counts above
        // max_feed_lines are capped, so 1000 gives 255.
        const auto n = std::clamp<std::int64_t>(escpos_value_int(value, 1), 1, max_feed_lines);
        append_repeated(out, static_cast<std::size_t>(n), '\n');
        break;
    }
    // Three line feeds come before GS V 0, the full cut.
    case Command::cut: append(out, {'\n', '\n', '\n', 0x1D, 0x56, 0x00}); break;
    case Command::drawline:
        // The dashes span the current column width, which comes from the caller or from the last
        // "font" command.
        append_repeated(out, state.columns, '-');
        out.push_back('\n');
        break;
    case Command::font: render_font(value, state); break;
    case Command::align: {
        const std::string align = upper_text(value);
        // "CT" centres and "RT" right-aligns. Anything else, including "LT" or a missing value,
        // sends 0, which is left.
        append(out, {0x1B, 0x61, static_cast<std::uint8_t>(align == "CT" ? 1 : align == "RT" ? 2 : 0)});
        break;
    }
    case Command::size: render_size(value, out); break;
    case Command::style: {
        std::string holder;
        escpos_style_bytes(out, escpos_value_view(value, holder));
        break;
    }
    // ESC l with the value clamped to 0..255; a missing value gives 0.
    case Command::marginleft: append(out, {0x1B, 0x6C, clamp_byte(escpos_value_int(value, 0), 255)}); break;
    case Command::code_table:
        // The low eight bits, not a clamp: 256 selects table 0 again, as the printer would.
        append(out, {0x1B, 0x74, static_cast<std::uint8_t>(escpos_value_int(value, 0))});
        break;
    case Command::cashdraw: {
        // Pin 1 is chosen only when the value is exactly 5. A missing value defaults to 2 and,
        // like any other number, picks pin 0.
        const std::uint8_t pin = escpos_value_int(value, 2) == 5 ? 1 : 0;
        append(out, {0x1B, 0x70, pin, 0x19, 0xFA});  // pulse 25 on, 250 off
        break;
    }
    case Command::qrcode: render_qr(value, state); break;
    case Command::barcode: render_barcode(value, state); break;
    case Command::table: render_table(value, state); break;
    case Command::table_custom: render_table_custom(value, state); break;
    case Command::raw: render_raw(value, state); break;
    case Command::ignored:
    case Command::unknown: break;
    }
}

}  // namespace

std::vector<std::uint8_t> render_escpos(std::span<const nlohmann::json> commands, std::optional<unsigned> columns)
{
    return render_receipt(commands, columns).bytes;
}

Receipt render_receipt(std::span<const nlohmann::json> commands, std::optional<unsigned> columns)
{
    // Used as the value of an element that has none, so every command gets a valid reference. A
    // null reads as empty text and as each command's fallback number.
    static const nlohmann::json null_value;
    RenderState state;
    if (columns) {
        // A caller width is capped at max_line_columns and holds for the whole list, so "font"
        // commands no longer change it.
        state.columns = std::min<std::size_t>(*columns, max_line_columns);
        state.columns_fixed = true;
    }

    for (std::size_t i = 0; i < commands.size(); ++i) {
        const auto& element = commands[i];
        std::string_view type;
        const nlohmann::json* value = &null_value;
        if (element.is_object()) {
            if (const auto t = element.find("type"); t != element.end() && t->is_string()) {
                type = t->get_ref<const std::string&>();
            }
            if (const auto v = element.find("value"); v != element.end()) value = &*v;
        }

        const Command command = command_of(type);
        if (command == Command::unknown) {
            log::get(log::escpos)->debug("escpos: skipped unknown command {}", log::outside_text(type));
            continue;
        }
        // The size before the command, so an over-budget command can be removed whole.
        const std::size_t before = state.bytes.size();
        render_one(command, *value, state);
        // over_budget covers a custom table that stopped midway, and the size check covers every
        // other command. Either way the output ends after the last whole command: stopping at
        // command 7 of 10 keeps the bytes of commands 1 to 6.
        if (state.over_budget || state.bytes.size() > max_output_bytes) {
            state.bytes.resize(before);
            log::get(log::escpos)->warn("escpos: receipt longer than {} bytes, stopped at command {} of {}",
                                        max_output_bytes, i + 1, commands.size());
            return {std::move(state.bytes), false};
        }
    }
    return {std::move(state.bytes), true};
}

}  // namespace tabro::escpos
