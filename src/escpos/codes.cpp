#include "escpos/commands.hpp"

#include "escpos/values.hpp"

#include <string>

namespace tabro::escpos {

namespace {

// Largest QR payload we send; a model 2 symbol holds at most about 7,000 digits anyway.
constexpr std::size_t max_qr_bytes = 7000;
// The barcode length byte counts the two code-set bytes too and must fit in one byte.
constexpr std::size_t max_barcode_bytes = 253;

}  // namespace

void render_qr(const nlohmann::json& value, RenderState& state)
{
    std::string holder;
    const std::string_view text = escpos_value_view(value, holder);
    if (text.empty() || text.size() > max_qr_bytes) return;

    auto& out = state.bytes;
    append(out, {0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00});  // model 2
    append(out, {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x06});        // module size 6
    append(out, {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31});        // error correction M
    const std::size_t stored = text.size() + 3;
    append(out, {0x1D, 0x28, 0x6B, static_cast<std::uint8_t>(stored & 0xFF),
                 static_cast<std::uint8_t>(stored >> 8), 0x31, 0x50, 0x30});
    // The symbol carries the UTF-8 bytes as they are, not the single-byte text encoding.
    out.insert(out.end(), text.begin(), text.end());
    append(out, {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});  // print
}

void render_barcode(const nlohmann::json& value, RenderState& state)
{
    std::string holder;
    const nlohmann::json* source = &value;
    if (value.is_object()) {
        if (const auto it = value.find("text"); it != value.end()) source = &*it;
    }
    const std::string_view text = escpos_value_view(*source, holder);
    if (text.empty() || text.size() > max_barcode_bytes) return;

    auto& out = state.bytes;
    append(out, {0x1D, 0x68, 0xA2});        // bar height 162 dots
    append(out, {0x1D, 0x48, 0x02});        // readable text below
    append(out, {0x1D, 0x6B, 0x49, 0x00});  // CODE128; length patched below
    const std::size_t length_at = out.size() - 1;
    append(out, {0x7B, 0x42});              // code set B
    const std::size_t written = escpos_encode_text(out, text);
    out[length_at] = static_cast<std::uint8_t>(2 + written);
}

}  // namespace tabro::escpos
