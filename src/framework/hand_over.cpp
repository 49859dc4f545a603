/*
 * Builds and reads the frame a second start sends to the running instance. encode_hand_over sizes
 * the payload first, refuses it past the limit, then writes the length header, the tag, the text
 * count and each length-prefixed text. On the reading side, hand_over_payload_size turns the
 * 4-byte header into the number of payload bytes to read, and decode_hand_over parses that
 * payload. The helpers take_u32 and take_text consume from the front of a shared string_view, so
 * each call moves the reader forward through the payload.
 */
#include "framework/hand_over.hpp"

namespace tabro::framework {
namespace {

constexpr std::string_view tag = "TBH1";

// Big-endian, most significant byte first: 258 is written as the bytes 00 00 01 02.
void put_u32(std::string& out, std::uint32_t v)
{
    out.push_back(static_cast<char>((v >> 24) & 0xff));
    out.push_back(static_cast<char>((v >> 16) & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
    out.push_back(static_cast<char>(v & 0xff));
}

// Reads a u32 at the front of `in` and drops it; nothing when fewer than four bytes remain.
std::optional<std::uint32_t> take_u32(std::string_view& in)
{
    if (in.size() < 4) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(in[i]);
    in.remove_prefix(4);
    return v;
}

// Nothing when the length is absent or announces more bytes than remain; the four length bytes may
// already be consumed then, so the caller abandons the whole payload.
std::optional<std::string> take_text(std::string_view& in)
{
    auto size = take_u32(in);
    if (!size || *size > in.size()) return std::nullopt;
    std::string text(in.substr(0, *size));
    in.remove_prefix(*size);
    return text;
}

}  // namespace

std::optional<std::string> encode_hand_over(const HandOver& message)
{
    // The tag, the count, the working directory's length and its bytes, plus 4 bytes and the text
    // for each argument: dir "/tmp" with args {"a", "bc"} gives 4+4+4+4 + 5 + 6 = 27.
    std::size_t size = tag.size() + 4 + 4 + message.working_dir.size();
    for (const auto& a : message.args) size += 4 + a.size();
    // With the total within the limit, every 32-bit cast below fits.
    if (size > hand_over_max_payload) return std::nullopt;

    std::string frame;
    frame.reserve(hand_over_header_size + size);
    put_u32(frame, static_cast<std::uint32_t>(size));
    frame.append(tag);
    // The working directory counts as a text, so the count is at least 1, which decode requires.
    put_u32(frame, static_cast<std::uint32_t>(message.args.size() + 1));
    put_u32(frame, static_cast<std::uint32_t>(message.working_dir.size()));
    frame.append(message.working_dir);
    for (const auto& a : message.args) {
        put_u32(frame, static_cast<std::uint32_t>(a.size()));
        frame.append(a);
    }
    return frame;
}

std::optional<std::uint32_t> hand_over_payload_size(const std::array<unsigned char, hand_over_header_size>& header)
{
    // The same byte order as put_u32.
    const std::uint32_t size = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                               (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
    if (size > hand_over_max_payload) return std::nullopt;
    return size;
}

std::optional<HandOver> decode_hand_over(std::string_view payload)
{
    // On a payload shorter than the tag, substr yields a shorter view, so the comparison fails
    // instead of reading past the end.
    if (payload.substr(0, tag.size()) != tag) return std::nullopt;
    payload.remove_prefix(tag.size());
    auto count = take_u32(payload);
    // Each text needs at least its 4-byte length: a count beyond that is a lie, refused
    // before anything is reserved for it.
    if (!count || *count == 0 || *count > payload.size() / 4) return std::nullopt;
    HandOver message;
    auto dir = take_text(payload);
    if (!dir) return std::nullopt;
    message.working_dir = std::move(*dir);
    // Count is at least 1 here, so count - 1 cannot wrap, and the check above bounds the
    // reservation by the payload size.
    message.args.reserve(*count - 1);
    for (std::uint32_t i = 1; i < *count; ++i) {
        auto arg = take_text(payload);
        if (!arg) return std::nullopt;
        message.args.push_back(std::move(*arg));
    }
    // Bytes left after the announced texts make the frame malformed.
    if (!payload.empty()) return std::nullopt;
    return message;
}

}  // namespace tabro::framework
