/*
 * Lays out the two table commands, each on one printed line. "table" gives every cell an equal
 * share of the current column width. "tableCustom" lets each cell set its width as a fraction of
 * the line or as a column count, cut its text to that width, align it and wrap it in style bytes.
 * Both write straight into the shared render state. The custom table stops early and sets
 * over_budget once the output grows past max_output_bytes.
 */
#include "escpos/commands.hpp"

#include "escpos/chars.hpp"
#include "escpos/limits.hpp"
#include "escpos/values.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace tabro::escpos {

void render_table(const nlohmann::json& value, RenderState& state)
{
    if (!value.is_array() || value.empty()) return;
    // Integer division: 48 columns over 5 cells gives 9 each, and the 3 left over are not used.
    const std::size_t width = state.columns / value.size();
    std::string holder;
    for (const auto& cell : value) {
        // A cell as long as the width or longer is printed whole and pushes the rest right.
        const std::size_t used = escpos_encode_text(state.bytes, escpos_value_view(cell, holder));
        // used counts characters, and each character is encoded as one byte.
        if (used < width) append_repeated(state.bytes, width - used, ' ');
    }
    state.bytes.push_back('\n');
}

namespace {

// Returns null when `object` is not an object or lacks `key`, so callers test a single pointer.
const nlohmann::json* member(const nlohmann::json& object, const char* key)
{
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::size_t cell_width(const nlohmann::json& cell, std::size_t columns, std::size_t fallback)
{
    if (const auto* w = member(cell, "width"); w && w->is_number()) {
        // "width" is a fraction of the line: 0.25 of 48 columns gives floor(12.0) = 12. A fraction
        // above 1 can exceed the line, up to max_line_columns.
        const double cols = std::floor(static_cast<double>(columns) * w->get<double>());
        if (!(cols > 0)) return 0;  // negative or not a number
        return static_cast<std::size_t>(std::min(cols, static_cast<double>(max_line_columns)));
    }
    if (const auto* c = member(cell, "cols")) {
        // "cols" counts columns directly. A negative or fractional "cols" falls through to the
        // even share.
        if (c->is_number_unsigned()) return std::min<std::uint64_t>(c->get<std::uint64_t>(), max_line_columns);
        if (c->is_number_integer() && c->get<std::int64_t>() >= 0) {
            return std::min<std::uint64_t>(static_cast<std::uint64_t>(c->get<std::int64_t>()), max_line_columns);
        }
    }
    return fallback;
}

}  // namespace

void render_table_custom(const nlohmann::json& value, RenderState& state)
{
    const nlohmann::json* cells = &value;
    if (const auto* column = member(value, "column")) cells = column;
    if (!cells->is_array() || cells->empty()) return;

    // The even share used by cells that give neither "width" nor "cols".
    const std::size_t fallback = state.columns / cells->size();
    std::string holder;
    for (const auto& cell : *cells) {
        const auto* text_member = member(cell, "text");
        const std::string_view text = text_member ? escpos_value_view(*text_member, holder) : std::string_view{};
        const std::size_t width = cell_width(cell, state.columns, fallback);

        // Count what the cut keeps before writing, so the spaces in front can go first.
        std::size_t kept = 0;
        // Counts characters up to the width. "Coffee" in a 4-column cell keeps 4 with fill 0; in a
        // 10-column cell it keeps 6 with fill 4.
        for (std::size_t pos = 0; pos < text.size() && kept < width; ++kept) next_char(text, pos);
        const std::size_t fill = width - kept;

        const auto* align_member = member(cell, "align");
        const std::string align = align_member && align_member->is_string()
            ? upper_for_match(align_member->get_ref<const std::string&>())
            : std::string{};
        std::size_t before = 0;
        if (align == "RIGHT") {
            before = fill;
        } else if (align == "CENTER") {
            // Centring puts the odd column on the right: fill 5 gives 2 spaces before and 3 after.
            before = fill / 2;
        }

        const auto* style = member(cell, "style");
        const bool styled = style && style->is_string();
        append_repeated(state.bytes, before, ' ');
        // The style is reset to NORMAL after the cell so it does not carry into the next cell or
        // line.
        if (styled) escpos_style_bytes(state.bytes, style->get_ref<const std::string&>());
        escpos_encode_text(state.bytes, text, kept);
        if (styled) escpos_style_bytes(state.bytes, "NORMAL");
        append_repeated(state.bytes, fill - before, ' ');

        // Many wide cells in one command could add up to far more than any receipt.
        if (state.bytes.size() > max_output_bytes) {
            state.over_budget = true;
            return;
        }
    }
    state.bytes.push_back('\n');
}

}  // namespace tabro::escpos
