/*
 * Checks hash_machine_id against fixed digests. Inputs that differ from "abc" or "äbc" only by
 * upper case or by Unicode White_Space characters, wherever they stand, must give the same digest.
 * Characters outside White_Space must change it. A last test checks how uuid_v4_text lays out 16
 * bytes.
 */
#include "machine/hash_machine_id.hpp"

#include <gtest/gtest.h>

#include "machine/uuid.hpp"

using tabro::machine::hash_machine_id;

namespace {

const std::string sha_abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string sha_empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string sha_a_umlaut_bc = "6af7acc9ce244857073dbf0c9d6c88f13a01cf0dbe03ee64de980314d94d7475";  // "äbc"
const std::string sha_dotted_i_x = "3a1388999f6f65d8fc590973ac603fa97499dd993c2954a4f118f0ee2cf69a74";  // "i̇x"

// One input and the digest it must produce.
struct HashCase {
    const char* input;
    std::string digest;
};

}  // namespace

TEST(HashMachineId, RemovesWhiteSpaceAnywhereAndLowerCases)
{
    // Input made only of blanks must hash like the empty string. Lower-casing U+0130 gives two
    // code points, so its digest is that of the two-code-point text, not of plain "ix".
    const HashCase cases[] = {
        {"abc", sha_abc},
        {"", sha_empty},
        {" \t\n\v\f\r", sha_empty},
        {"ABC", sha_abc},
        {"  A b\tC\r\n", sha_abc},
        {"a\u0085b\u00a0c", sha_abc},                 // next line, no-break space
        {"\u1680a\u2000b\u200a\u2028\u2029c", sha_abc},  // ogham, en quad, hair space, separators
        {"a\u202fb\u205fc\u3000", sha_abc},           // narrow no-break, math space, ideographic
        {"\u00c4BC", sha_a_umlaut_bc},                 // non-ASCII upper case
        {"\u00e4 b c", sha_a_umlaut_bc},
        {"\u0130X", sha_dotted_i_x},                   // capital I with dot: two code points
        {"4C4C4544-0037-4810-8032-B3C04F4A3732", "4a2fc92627cc71e7825511c582ba6e5a82383cfaacad1725e27ad698d1b1cd29"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(hash_machine_id(c.input), c.digest);
    }
}

TEST(HashMachineId, CharactersOutsideWhiteSpaceStay)
{
    // Zero-width space and the word joiner are format characters, not White_Space.
    EXPECT_NE(hash_machine_id("a\u200bbc"), sha_abc);
    EXPECT_NE(hash_machine_id("a\u2060bc"), sha_abc);
}

TEST(Uuid, VersionAndVariantBitsInLowerCaseGroups)
{
    // All-ones bytes show exactly which bits are forced: byte 6 becomes 4f, with version 4 in the
    // high nibble, and byte 8 becomes bf, with variant bits 10.
    std::array<std::byte, 16> ones;
    ones.fill(std::byte{0xff});
    EXPECT_EQ(tabro::machine::uuid_v4_text(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    std::array<std::byte, 16> counting;
    // i*17 gives bytes 00, 11, …, ff. Byte 6 (66) becomes 46, while byte 8 (88) already has top
    // bits 10 and stays unchanged.
    for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = std::byte(i * 17);
    EXPECT_EQ(tabro::machine::uuid_v4_text(counting), "00112233-4455-4677-8899-aabbccddeeff");
}
