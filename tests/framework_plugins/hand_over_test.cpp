/*
 * Checks the hand-over frame codec in three parts. encode_hand_over builds a frame of a fixed-size
 * header followed by a payload, or fails. hand_over_payload_size reads the payload length back
 * from the header, refusing sizes over the limit. decode_hand_over rebuilds the working directory
 * and argument list from the payload alone. The tests cover lossless round trips, refusal of
 * truncated or altered payloads, and the size limit enforced when writing and when reading.
 */
#include "framework/hand_over.hpp"

#include <gtest/gtest.h>

namespace tabro::framework {
namespace {

// Drops the header so the result is what decode_hand_over expects; the frame must be at least
// hand_over_header_size bytes long.
std::string payload_of(const std::string& frame) { return frame.substr(hand_over_header_size); }

TEST(HandOverTest, RoundTripsEveryText)
{
    // Texts are compared byte for byte: empty texts, an embedded NUL, a line break, invalid UTF-8
    // and a 70000-byte argument must all come back unchanged.
    const std::vector<HandOver> cases = {
        {"/home/u", {"/usr/bin/tabro"}},
        {"", {}},
        {"/tmp", {"", "", "--hidden"}},
        {"/a b", {std::string("nul\0inside", 10), "line\nbreak", "\xff\xfe not utf-8"}},
        {"/", {std::string(70000, 'z')}},
    };
    for (const auto& message : cases) {
        auto frame = encode_hand_over(message);
        ASSERT_TRUE(frame);
        std::array<unsigned char, hand_over_header_size> header{};
        std::copy_n(frame->begin(), header.size(), header.begin());
        // The size announced in the header must match exactly the bytes that follow it.
        ASSERT_EQ(hand_over_payload_size(header), frame->size() - hand_over_header_size);
        EXPECT_EQ(decode_hand_over(payload_of(*frame)), message);
    }
}

TEST(HandOverTest, RefusesAnythingMalformed)
{
    const std::string good = payload_of(*encode_hand_over({"/w", {"a", "bc"}}));
    ASSERT_TRUE(decode_hand_over(good));
    // Every proper prefix, the empty string included, must be refused, so no cut point yields a
    // shorter valid message.
    for (std::size_t cut = 0; cut < good.size(); ++cut) EXPECT_FALSE(decode_hand_over(good.substr(0, cut))) << cut;
    EXPECT_FALSE(decode_hand_over(good + '\0'));
    std::string wrong_tag = good;
    wrong_tag[0] = 'X';
    EXPECT_FALSE(decode_hand_over(wrong_tag));
    // Hand-built payloads that carry the tag but fields the decoder must not accept; both must be
    // refused rather than read past their end.
    EXPECT_FALSE(decode_hand_over(std::string("TBH1\x00\x00\x00\x00", 8)));
    EXPECT_FALSE(decode_hand_over(std::string("TBH1\xff\xff\xff\xff\x00\x00\x00\x00", 12)));
}

TEST(HandOverTest, SizeLimitHoldsOnBothSides)
{
    // A single argument of max-payload bytes plus the rest of the encoding exceeds the limit, so
    // encoding itself refuses.
    EXPECT_FALSE(encode_hand_over({"/", {std::string(hand_over_max_payload, 'a')}}));
    // The limit is exact: this header is accepted, the one raised by one in its last byte is
    // refused.
    EXPECT_EQ(hand_over_payload_size({0x00, 0x10, 0x00, 0x00}), hand_over_max_payload);
    EXPECT_FALSE(hand_over_payload_size({0x00, 0x10, 0x00, 0x01}));
    EXPECT_FALSE(hand_over_payload_size({0xff, 0xff, 0xff, 0xff}));
}

}  // namespace
}  // namespace tabro::framework
