/*
 * Checks scrub_secrets, its piece splitter next_scrub_piece, and the hooks scrub_event and
 * scrub_breadcrumb built on it. The table sets the rules. The value after the case-sensitive
 * marker "tabroAuthKey=" becomes "[Filtered]" up to a delimiter. A three-group token over 40 bytes
 * standing alone becomes "[jwt]". Invalid UTF-8 passes through. Every case also checks that
 * scrubbing the output again changes nothing.
 */
#include "telemetry/scrub.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tabro::telemetry {
namespace {

using nlohmann::json;

// Three groups of token characters; `length` bytes in all.
std::string token_of(std::size_t length)
{
    // Two groups and their dots; the third group is padded with 'x' until the whole string has
    // `length` bytes, and a shorter length returns the prefix as it is.
    std::string t = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOjF9.";
    while (t.size() < length) t += 'x';
    return t;
}

// A 60-byte token, well over the 40-byte limit.
const std::string token = token_of(60);

struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

class ScrubSecrets : public testing::TestWithParam<Case> {};

TEST_P(ScrubSecrets, MasksExactlyWhatItShould)
{
    const auto& c = GetParam();
    const std::string once = scrub_secrets(c.input);
    EXPECT_EQ(once, c.expected);
    // Idempotence: "[Filtered]" and "[jwt]" must not be matched again.
    EXPECT_EQ(scrub_secrets(once), once) << "scrubbing again must change nothing";
}

// Space, quotes, apostrophe, ampersand, NBSP and ideographic space end a marker value, while comma
// and '<' do not. A marker inside a value is swallowed with it. A token is masked at 41 bytes and
// kept at 40, and kept when glued to other text, bracketed, given four groups, given an empty
// group, or containing '+'.
INSTANTIATE_TEST_SUITE_P(
    Table, ScrubSecrets,
    testing::Values(
        Case{"empty", "", ""}, Case{"plain", "printer at 10.0.0.5 refused", "printer at 10.0.0.5 refused"},
        Case{"query_pair_then_ampersand", "https://x.example/p?tabroAuthKey=abc123&lang=de",
             "https://x.example/p?tabroAuthKey=[Filtered]&lang=de"},
        Case{"marker_at_end", "key tabroAuthKey=", "key tabroAuthKey=[Filtered]"},
        Case{"marker_at_start", "tabroAuthKey=s3cret rest", "tabroAuthKey=[Filtered] rest"},
        Case{"marker_then_space", "tabroAuthKey= x", "tabroAuthKey=[Filtered] x"},
        Case{"marker_then_quote", "\"tabroAuthKey=\"", "\"tabroAuthKey=[Filtered]\""},
        Case{"marker_then_apostrophe", "'tabroAuthKey='x", "'tabroAuthKey=[Filtered]'x"},
        Case{"marker_then_ampersand", "tabroAuthKey=&a=1", "tabroAuthKey=[Filtered]&a=1"},
        Case{"two_markers", "a tabroAuthKey=one b tabroAuthKey=two",
             "a tabroAuthKey=[Filtered] b tabroAuthKey=[Filtered]"},
        Case{"marker_inside_value", "tabroAuthKey=xtabroAuthKey=y z", "tabroAuthKey=[Filtered] z"},
        Case{"other_letter_case_kept", "TabroAuthKey=abc tabroauthkey=def", "TabroAuthKey=abc tabroauthkey=def"},
        Case{"comma_and_less_than_do_not_end_a_value", "tabroAuthKey=ab,cd<e f", "tabroAuthKey=[Filtered] f"},
        Case{"nbsp_ends_a_value", "tabroAuthKey=abc\u00a0next", "tabroAuthKey=[Filtered]\u00a0next"},
        Case{"ideographic_space_ends_a_value", "tabroAuthKey=abc\u3000x", "tabroAuthKey=[Filtered]\u3000x"},
        Case{"token_41_bytes", token_of(41), "[jwt]"}, Case{"token_40_bytes_kept", token_of(40), token_of(40)},
        Case{"token_then_comma", token + ",next", "[jwt],next"},
        Case{"token_in_quotes", "{\"t\":\"" + token + "\"}", "{\"t\":\"[jwt]\"}"},
        Case{"bearer_word_stays", "Authorization: Bearer " + token, "Authorization: Bearer [jwt]"},
        Case{"token_after_nbsp", "Bearer\u00a0" + token, "Bearer\u00a0[jwt]"},
        Case{"token_before_line_break", token + "\nnext", "[jwt]\nnext"},
        Case{"glued_to_query_name_kept", "?token=" + token, "?token=" + token},
        Case{"in_brackets_kept", "(" + token + ")", "(" + token + ")"},
        Case{"four_groups_kept", token + ".abc", token + ".abc"},
        Case{"two_dots_in_a_row_kept", "eyJhbGciOiJIUzI1NiJ9..eyJzdWIiOjF9xxxxxxxxxxxxxx",
             "eyJhbGciOiJIUzI1NiJ9..eyJzdWIiOjF9xxxxxxxxxxxxxx"},
        Case{"plus_sign_kept", "eyJhbGciOiJIUzI1NiJ9.eyJzd+WIiOjF9.xxxxxxxxxxxxxxxx",
             "eyJhbGciOiJIUzI1NiJ9.eyJzd+WIiOjF9.xxxxxxxxxxxxxxxx"},
        Case{"marker_value_holding_a_token", "tabroAuthKey=" + token + " and " + token,
             "tabroAuthKey=[Filtered] and [jwt]"},
        Case{"invalid_utf8_passes", std::string("bad \xff\xfe tabroAuthKey=\xc3 ok \xe2\x80"),
             std::string("bad \xff\xfe tabroAuthKey=[Filtered] ok \xe2\x80")},
        Case{"truncated_multibyte_before_token", std::string("\xe3\x80") + " " + token,
             std::string("\xe3\x80") + " [jwt]"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ScrubPieces, SplitAfterEachDelimiterAndJoinBackToTheText)
{
    // Delimiters under test are space, double quote, apostrophe, comma and NBSP; the ampersand
    // does not split, so "f&g" stays one piece.
    const std::string text = "a b\"c'd,e\u00a0f&g";
    std::vector<std::string> pieces;
    std::size_t at = 0;
    // Each piece starts at `at` and includes its delimiter, so advancing by the piece's byte size,
    // which is two for NBSP, walks the text without gaps.
    while (auto piece = next_scrub_piece(text, at)) {
        pieces.emplace_back(*piece);
        at += piece->size();
    }
    EXPECT_EQ(pieces, (std::vector<std::string>{"a ", "b\"", "c'", "d,", "e\u00a0", "f&g"}));
    // At the end of the text, or on empty text, there is no piece.
    EXPECT_FALSE(next_scrub_piece(text, text.size()));
    EXPECT_FALSE(next_scrub_piece("", 0));
}

TEST(ScrubHooks, EventLosesSecretsQueryAndCookiesAndKeepsEverythingElse)
{
    // The event has a second exception value with no "value" field, a request carrying
    // query_string and cookies, and a token in the user id.
    json event = {
        {"message", {{"formatted", "login with tabroAuthKey=k1 failed"}}},
        {"exception",
         {{"values", json::array({{{"type", "E"}, {"value", "Bearer " + token}}, {{"type", "NoValue"}}})}}},
        {"request", {{"url", "https://x.example/p"}, {"query_string", "a=1"}, {"cookies", "s=2"}}},
        {"tags", {{"pos", "tabroAuthKey=kept"}}},
        {"user", {{"id", token}}},
    };
    const json out = scrub_event(event);
    EXPECT_EQ(out["message"]["formatted"], "login with tabroAuthKey=[Filtered] failed");
    EXPECT_EQ(out["exception"]["values"][0]["value"], "Bearer [jwt]");
    // An exception value without "value" is passed through unchanged.
    EXPECT_EQ(out["exception"]["values"][1], event["exception"]["values"][1]);
    EXPECT_EQ(out["request"], (json{{"url", "https://x.example/p"}}));
    // Tags and the user are not scrubbed.
    EXPECT_EQ(out["tags"], event["tags"]);
    EXPECT_EQ(out["user"], event["user"]);

    // A message given as a plain string is scrubbed the same way as message.formatted.
    EXPECT_EQ(scrub_event({{"message", "plain tabroAuthKey=x"}})["message"], "plain tabroAuthKey=[Filtered]");
    const json bare = {{"level", "warning"}, {"exception", {{"values", json::array({{{"type", "E"}}})}}}};
    // An event with nothing to scrub comes back equal to its input.
    EXPECT_EQ(scrub_event(bare), bare);
}

TEST(ScrubHooks, BreadcrumbMessageIsScrubbedAndOneWithoutMessageIsUntouched)
{
    // Only "message" is scrubbed; "data" keeps the token.
    const json crumb = {{"category", "mqtt"}, {"message", "connect tabroAuthKey=abc"}, {"data", {{"k", token}}}};
    const json out = scrub_breadcrumb(crumb);
    EXPECT_EQ(out["message"], "connect tabroAuthKey=[Filtered]");
    EXPECT_EQ(out["data"], crumb["data"]);
    const json quiet = {{"category", "mqtt"}};
    EXPECT_EQ(scrub_breadcrumb(quiet), quiet);
}

}  // namespace
}  // namespace tabro::telemetry
