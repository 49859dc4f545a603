/*
 * Turns any machine identifier into a fixed 64-character lower-case hex string, the SHA-256 of its
 * normalised form.
 */
#include "machine/hash_machine_id.hpp"

#include <openssl/sha.h>

#include "text/lower_case.hpp"
#include "text/unicode_text.hpp"

namespace tabro::machine {

std::string hash_machine_id(std::string_view identifier)
{
    const std::string normalised = text::to_lower_full(text::remove_white_space(identifier));
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(normalised.data()), normalised.size(), digest);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * SHA256_DIGEST_LENGTH);
    for (const unsigned char b : digest) {
        // High nibble first: a byte 0xA7 gives "a" then "7".
        hex += digits[b >> 4];
        hex += digits[b & 0x0F];
    }
    return hex;
}

}  // namespace tabro::machine
