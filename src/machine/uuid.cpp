/*
 * Formats 16 random bytes as UUID text after forcing the version and variant bits.
 */
#include "machine/uuid.hpp"

namespace tabro::machine {

std::string uuid_v4_text(std::array<std::byte, 16> random)
{
    random[6] = (random[6] & std::byte{0x0F}) | std::byte{0x40};  // version 4
    random[8] = (random[8] & std::byte{0x3F}) | std::byte{0x80};  // variant 10
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < random.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 hex digits: 32 digits plus
        // 4 dashes make 36.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        const auto b = std::to_integer<unsigned>(random[i]);
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

}  // namespace tabro::machine
