#include "framework/utf8_text.hpp"

#include <optional>

namespace tabro::framework {
namespace {

struct Decoded {
    char32_t code_point;
    std::size_t size;
};

// The code point starting at `at`; nothing when the bytes there are not valid UTF-8.
std::optional<Decoded> decode_at(std::string_view s, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(s[at]);
    std::size_t extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) return Decoded{lead, 1};
    if (lead >= 0xc2 && lead <= 0xdf) {
        extra = 1;
        cp = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        extra = 2;
        cp = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (at + extra >= s.size()) return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[at + k]);
        if ((c & 0xc0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (c & 0x3f);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff))
        return std::nullopt;
    return Decoded{cp, extra + 1};
}

bool white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

}  // namespace

bool valid_utf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        auto d = decode_at(text, i);
        if (!d) return false;
        i += d->size;
    }
    return true;
}

std::string_view trim_unicode_space(std::string_view text)
{
    while (!text.empty()) {
        auto d = decode_at(text, 0);
        if (!d || !white_space(d->code_point)) break;
        text.remove_prefix(d->size);
    }
    while (!text.empty()) {
        // Step back over continuation bytes to the start of the last character.
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
        auto d = decode_at(text, start);
        if (!d || start + d->size != text.size() || !white_space(d->code_point)) break;
        text.remove_suffix(d->size);
    }
    return text;
}

}  // namespace tabro::framework
