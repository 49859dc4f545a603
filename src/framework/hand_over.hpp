#pragma once
// The message a second start sends to the running instance, and its framing on the stream:
// a 4-byte big-endian payload length, then the payload. The payload is a tag, a count and
// that many length-prefixed texts: the working directory first, then the arguments. The
// reader takes a frame only when every byte is accounted for.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabro::framework {

struct HandOver {
    std::string working_dir;
    std::vector<std::string> args;  // the second start's whole argument list, program path included
    bool operator==(const HandOver&) const = default;
};

inline constexpr std::size_t hand_over_header_size = 4;
// Far above any real command line; a longer announced payload is refused before it is read.
inline constexpr std::uint32_t hand_over_max_payload = 1u << 20;

// The whole frame (header and payload); nothing when it would pass the size limit.
std::optional<std::string> encode_hand_over(const HandOver& message);

// The payload length a header announces; nothing when it passes the limit.
std::optional<std::uint32_t> hand_over_payload_size(const std::array<unsigned char, hand_over_header_size>& header);

// The message in a payload; nothing for anything malformed (wrong tag, short or trailing bytes).
std::optional<HandOver> decode_hand_over(std::string_view payload);

}  // namespace tabro::framework
