// One page call through the native side of the channel: the ACL before anything else, then the
// arguments, then the handler; every call is answered exactly once, from any thread.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/app_acl.hpp"
#include "framework/command_channel.hpp"

namespace tabro::framework {
namespace {

// A page with a fixed label and URL; a null URL stands for an unreadable page, and scripts sent to
// `eval` are dropped.
class FakePage : public Page {
public:
    FakePage(std::string label, std::optional<std::string> url) : label_(std::move(label)), url_(std::move(url)) {}
    std::string label() const override { return label_; }
    std::optional<std::string> current_url() const override { return url_; }
    void eval(std::string) override {}

private:
    std::string label_;
    std::optional<std::string> url_;
};

// Collects every reply so tests can count answers. The responder holds `this`, so the recorder
// must outlive any call that keeps it.
struct Recorder {
    std::vector<Reply> replies;
    Responder responder()
    {
        return [this](Reply r) { replies.push_back(std::move(r)); };
    }
};

struct Fixture : ::testing::Test {
    Acl acl = app_acl("tabropos.example");
    int handler_calls = 0;
    std::optional<Invocation> kept;
    // Returns true when it takes the command, even if `required` has already rejected the call for
    // a bad argument; false makes dispatch answer "not found".
    CommandHandler handler = [this](Invocation call) {
        ++handler_calls;
        if (call.command() == "tb_settings_set") {
            // Echoes the settings back, so a test can check what the page's JSON turned into.
            if (auto settings = call.required<nlohmann::json>("settings")) call.resolve(*settings);
            return true;
        }
        if (call.command() == "tb_open_external") {
            if (auto url = call.required<std::string>("url")) call.resolve(nullptr);
            return true;
        }
        if (call.command() == "tb_start_url") {
            // The copy keeps the call open: it is answered by a later `resolve` or `reject`, or
            // rejected once the last copy is destroyed.
            kept = call;  // answered later
            return true;
        }
        return false;  // tb_status and the rest: not known to this handler
    };
    Recorder out;

    // Dispatches one call from a new fake page through the fixture's ACL and handler, recording
    // replies in `out`.
    void call(const char* window, std::optional<std::string> url, const char* command, const char* args)
    {
        dispatch_call(acl, handler, std::make_shared<FakePage>(window, std::move(url)), command, args,
                      out.responder());
    }
};

TEST_F(Fixture, RefusedBeforeArgumentsAndHandler)
{
    // Bad arguments from a page without the grant get the ACL text; the handler never runs.
    call("main", "https://evil.example/", "tb_settings_set", "not json");
    // The hosted page holds no `tb_settings_set` grant; the `settings` window holds no `tb_send`;
    // an unreadable URL gets nothing; unknown or upper-case names match no entry.
    call("main", "https://app.tabropos.example/", "tb_settings_set", "{}");
    call("settings", "tabro://localhost/settings.html", "tb_send", "{}");
    call("main", std::nullopt, "tb_send", "{}");
    call("main", "tabro://localhost/index.html", "tb_nope", "{}");
    call("main", "tabro://localhost/index.html", "TB_START_URL", "");
    ASSERT_EQ(out.replies.size(), 6u);
    EXPECT_EQ(out.replies[0].payload, "Command tb_settings_set not allowed by ACL");
    EXPECT_EQ(out.replies[1].payload, "Command tb_settings_set not allowed by ACL");
    EXPECT_EQ(out.replies[2].payload, "Command tb_send not allowed by ACL");
    EXPECT_EQ(out.replies[3].payload, "Command tb_send not allowed by ACL");
    EXPECT_EQ(out.replies[4].payload, "Command tb_nope not allowed by ACL");
    EXPECT_EQ(out.replies[5].payload, "Command TB_START_URL not allowed by ACL");
    for (const auto& r : out.replies) EXPECT_FALSE(r.ok);
    EXPECT_EQ(handler_calls, 0);
}

TEST_F(Fixture, ArgumentErrorsNameCommandAndArgument)
{
    // These come from the `settings` window, which holds both commands, so the ACL passes. The
    // first two parse and fail inside `required`, naming the key. The array and the broken text
    // fail before the handler, naming only the command.
    call("settings", "tabro://localhost/settings.html", "tb_settings_set", "{}");
    call("settings", "tabro://localhost/settings.html", "tb_open_external", R"({"url": 5})");
    call("settings", "tabro://localhost/settings.html", "tb_open_external", "[1,2]");
    call("settings", "tabro://localhost/settings.html", "tb_open_external", "{broken");
    ASSERT_EQ(out.replies.size(), 4u);
    EXPECT_EQ(out.replies[0].payload,
              "invalid args `settings` for command `tb_settings_set`: missing required key settings");
    EXPECT_EQ(out.replies[1].payload,
              "invalid args `url` for command `tb_open_external`: invalid type: number, expected a string");
    EXPECT_NE(out.replies[2].payload.find("tb_open_external"), std::string::npos);
    EXPECT_NE(out.replies[3].payload.find("tb_open_external"), std::string::npos);
    EXPECT_EQ(handler_calls, 2);  // the last two never reach it
}

TEST_F(Fixture, AnswersWithJsonValue)
{
    call("settings", "tabro://localhost/settings.html", "tb_settings_set", R"({"settings": {"zoom": 1.5, "pos": "ü"}})");
    ASSERT_EQ(out.replies.size(), 1u);
    EXPECT_TRUE(out.replies[0].ok);
    // Compared after parsing, so key order and number formatting in the payload do not matter.
    EXPECT_EQ(nlohmann::json::parse(out.replies[0].payload), nlohmann::json::parse(R"({"pos":"ü","zoom":1.5})"));
}

// A lone escaped surrogate, high or low, becomes U+FFFD; a valid pair after a lone high one still
// forms its character, and the same goes for keys and array items.
TEST_F(Fixture, LoneSurrogatesInAPageStringAreReadAsReplacementCharacters)
{
    const std::string fffd = "\ufffd";
    const std::pair<std::string, nlohmann::json> cases[] = {
        {R"("a\ud800b")", "a" + fffd + "b"},
        {R"("\uDBFF")", fffd},
        {R"("\udc00")", fffd},
        {R"("x\ud83d")", "x" + fffd},
        {R"("\ude00\ud83d")", fffd + fffd},
        {R"("\ud83d\ud83d\ude00")", fffd + "\U0001F600"},
        {R"("\ud83d\ude00\ud800")", "\U0001F600" + fffd},
        // An escaped backslash before "ud800" is text, not an escape.
        {R"("\\ud800 \ud800")", "\\ud800 " + fffd},
        {R"({"\ud800": ["\udfff", 1]})", nlohmann::json{{fffd, {fffd, 1}}}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        out.replies.clear();
        // Wraps each value as the `settings` argument; the handler echoes it back.
        call("settings", "tabro://localhost/settings.html", "tb_settings_set",
             (R"({"settings": )" + text + "}").c_str());
        ASSERT_EQ(out.replies.size(), 1u);
        EXPECT_TRUE(out.replies[0].ok) << out.replies[0].payload;
        EXPECT_EQ(nlohmann::json::parse(out.replies[0].payload), expected);
    }

    // Text that is broken for another reason is still refused, and so is a surrogate written
    // as UTF-8 bytes: that is not text.
    for (const char* text : {R"({"settings": "\ud800")", "{\"settings\": \"\xff\\ud800\"}", R"({"settings": "\ud80"})",
                             "{\"settings\": \"\xed\xa0\x80\"}"}) {
        SCOPED_TRACE(text);
        out.replies.clear();
        call("settings", "tabro://localhost/settings.html", "tb_settings_set", text);
        ASSERT_EQ(out.replies.size(), 1u);
        // An unterminated string, a raw FF byte, a three-digit escape and a surrogate in UTF-8
        // bytes all fail parsing, so each gets the generic object message.
        EXPECT_EQ(out.replies[0].payload,
                  "invalid args for command `tb_settings_set`: expected an object of named arguments");
    }
}

TEST_F(Fixture, UnhandledNameGetsNotFound)
{
    // The hosted page may call `tb_status`, but the handler returns false for it.
    call("main", "https://tabropos.example/", "tb_status", "");
    ASSERT_EQ(out.replies.size(), 1u);
    EXPECT_EQ(out.replies[0].payload, "Command tb_status not found");
}

TEST_F(Fixture, LaterAnswerFromAnotherThreadFirstWins)
{
    call("main", "tabro://localhost/index.html", "tb_start_url", "");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(out.replies.empty());
    // The copy moves to the worker; the first answer is sent, and the later `reject` adds nothing.
    // Destroying the remaining copies afterwards adds nothing either.
    std::thread worker([call = *kept] {
        call.resolve("https://app.tabropos.example/");
        call.reject("too late");
    });
    worker.join();
    kept.reset();
    ASSERT_EQ(out.replies.size(), 1u);
    EXPECT_TRUE(out.replies[0].ok);
    // The resolved value is serialized as JSON, hence the quotes.
    EXPECT_EQ(out.replies[0].payload, "\"https://app.tabropos.example/\"");
}

TEST_F(Fixture, DroppedCallIsRejectedSoThePromiseSettles)
{
    call("main", "tabro://localhost/index.html", "tb_start_url", "");
    EXPECT_TRUE(out.replies.empty());
    // This destroys the last copy of an unanswered call, which rejects it.
    kept.reset();
    ASSERT_EQ(out.replies.size(), 1u);
    EXPECT_FALSE(out.replies[0].ok);
}

// Built directly with a null page. Reads that succeed send nothing; a failed read rejects the call
// with one message naming the key and the command, here -3 read as unsigned.
TEST(Invocation, ReadsTypedArguments)
{
    std::vector<Reply> replies;
    Invocation call("tb_x", nlohmann::json::parse(R"({"s":"a","b":true,"n":-3,"d":2.5,"o":{}})"),
                    nullptr, [&](Reply r) { replies.push_back(r); });
    EXPECT_EQ(call.required<std::string>("s"), "a");
    EXPECT_EQ(call.required<bool>("b"), true);
    EXPECT_EQ(call.required<std::int64_t>("n"), -3);
    EXPECT_EQ(call.required<double>("d"), 2.5);
    EXPECT_TRUE(call.required<nlohmann::json>("o"));
    EXPECT_TRUE(call.optional("missing").is_null());
    EXPECT_TRUE(replies.empty());
    EXPECT_FALSE(call.required<std::uint64_t>("n"));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].payload, "invalid args `n` for command `tb_x`: invalid type: number, expected an unsigned integer");
}

}  // namespace
}  // namespace tabro::framework
