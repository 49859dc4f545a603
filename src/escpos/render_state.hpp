#pragma once
// What the commands of one render share, and the text helpers they all use.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace tabro::escpos {

using Bytes = std::vector<std::uint8_t>;

struct RenderState {
    Bytes bytes;
    std::size_t columns = 48;
    bool columns_fixed = false;
    // Set by a command that stopped because the output would pass max_output_bytes.
    bool over_budget = false;
};

// One byte per character: its code below 256 (Latin-1), else "?". Stops after `limit`
// characters; returns how many it wrote.
std::size_t escpos_encode_text(Bytes& out, std::string_view text, std::size_t limit = SIZE_MAX);

// The text, then a line feed.
void escpos_text_line(Bytes& out, std::string_view text);

// The eight bytes that set bold, italic and underline together from a style code such as
// "B", "iu2" or "normal".
void escpos_style_bytes(Bytes& out, std::string_view code);

inline void append_repeated(Bytes& out, std::size_t count, std::uint8_t byte)
{
    out.insert(out.end(), count, byte);
}

inline void append(Bytes& out, std::initializer_list<std::uint8_t> bytes)
{
    out.insert(out.end(), bytes);
}

}  // namespace tabro::escpos
