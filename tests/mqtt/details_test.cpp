// The connection details as the page sends them: what the reader accepts and refuses, and
// the host, port, topics and key derived from them.

#include "mqtt/details.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

using nlohmann::json;
using namespace tabro::mqtt;

namespace {

// read_details returns either Details or an error string. On an error this records a non-fatal
// failure with the JSON and the error, then returns empty Details so the test goes on.
Details read_ok(const json& value)
{
    auto read = read_details(value);
    if (auto* error = std::get_if<std::string>(&read)) {
        ADD_FAILURE() << value.dump() << " refused: " << *error;
        return {};
    }
    return std::get<Details>(std::move(read));
}

// Any settings in fields are replaced by a client id of "c", so the outcome of details_complete
// rests only on the fields under test.
Details with(json fields)
{
    fields["settings"] = {{"clientId", "c"}};
    return read_ok(fields);
}

}  // namespace

// Key names are case-sensitive, so "Settings" does not count. An array stands for Details by
// position: one or three elements are refused, four are accepted, and seven are too many. A
// credentials array may hold at most three. The password errors leave out the value that other
// type errors quote.
TEST(ReadDetails, RefusalsNameWhatWasFoundAndExpected)
{
    const std::pair<json, std::string> cases[] = {
        {json::object(), "missing field `settings`"},
        {{{"host", "h"}, {"Settings", json::object()}}, "missing field `settings`"},
        {{{"settings", nullptr}}, "invalid type: null, expected struct Credentials"},
        {{{"settings", "c"}}, "invalid type: string \"c\", expected struct Credentials"},
        {{{"settings", {1, 2, 3, 4}}}, "invalid length 4, expected fewer elements in array"},
        {{{"settings", {{"username", 5}}}}, "invalid type: integer `5`, expected a string"},
        // A password of the wrong kind is refused without its value.
        {{{"settings", {{"password", 90210}}}}, "invalid type: integer, expected a string"},
        {{{"settings", {{"password", {"s3cr3t"}}}}}, "invalid type: sequence, expected a string"},
        {{{"settings", json::array({"id", "user", 4.25})}}, "invalid type: floating point, expected a string"},
        {{{"settings", json::object()}, {"host", nullptr}}, "invalid type: null, expected a string"},
        {{{"settings", json::object()}, {"topic", true}}, "invalid type: boolean `true`, expected a string"},
        {{{"settings", json::object()}, {"subscribe", nullptr}}, "invalid type: null, expected a sequence"},
        {{{"settings", json::object()}, {"subscribe", {json::object()}}}, "missing field `topic`"},
        {{{"settings", json::object()}, {"subscribe", {json::array()}}},
         "invalid length 0, expected struct TopicRef with 1 element"},
        {{{"settings", json::object()}, {"subscribe", json::array({json::array({"a", "b"})})}}, "invalid length 2, expected fewer elements in array"},
        {{{"settings", json::object()}, {"subscribe", {7}}}, "invalid type: integer `7`, expected struct TopicRef"},
        {json::array({""}), "invalid length 1, expected struct Details with 6 elements"},
        {json::array({"", "", 1883}), "invalid length 3, expected struct Details with 6 elements"},
        {json::array({"", "", 1883, json::object(), "", json::array(), 7}),
         "invalid length 7, expected fewer elements in array"},
        {nullptr, "invalid type: null, expected struct Details"},
        {"mqtt://h", "invalid type: string \"mqtt://h\", expected struct Details"},
        {1.5, "invalid type: floating point `1.5`, expected struct Details"},
    };
    // Each input must be refused with exactly this text. ASSERT_TRUE ends the whole test at the
    // first input that is accepted.
    for (const auto& [value, error] : cases) {
        SCOPED_TRACE(value.dump());
        auto read = read_details(value);
        ASSERT_TRUE(std::holds_alternative<std::string>(read));
        EXPECT_EQ(std::get<std::string>(read), error);
    }
}

// Texts keep their spaces. The port stays as the JSON value received, and unknown or differently
// spelled keys such as "client_id", "Host" and "host_address" are ignored. A subscribe entry may
// be an object, whose extra keys are skipped, or a one-element array.
TEST(ReadDetails, KeepsTextsAsReceivedAndSkipsOtherKeys)
{
    const Details d = read_ok(json::parse(R"({
        "host": " mqtt://h:1/x ", "hostAddress": "", "port": "+8883", "topic": " t ",
        "settings": {"clientId": " ", "username": "u", "password": "p w", "client_id": "x", "extra": 1},
        "subscribe": [{"topic": "a", "qos": 2}, ["b"]], "Host": "other", "host_address": "z"})"));
    EXPECT_EQ(d.host, " mqtt://h:1/x ");
    EXPECT_EQ(d.host_address, "");
    EXPECT_EQ(d.port, json("+8883"));
    EXPECT_EQ(d.topic, " t ");
    EXPECT_EQ(d.settings.client_id, " ");
    EXPECT_EQ(d.settings.username, "u");
    EXPECT_EQ(d.settings.password, "p w");
    ASSERT_EQ(d.subscribe.size(), 2u);
    EXPECT_EQ(d.subscribe[0].topic, "a");
    EXPECT_EQ(d.subscribe[1].topic, "b");

    // With only settings, every text is empty and the port is null, so the details are incomplete.
    const Details empty = read_ok({{"settings", json::object()}});
    EXPECT_TRUE(empty.host.empty() && empty.topic.empty() && empty.settings.client_id.empty());
    EXPECT_TRUE(empty.port.is_null());
    EXPECT_FALSE(details_complete(empty));
    // An empty array is accepted as settings and gives empty credentials.
    EXPECT_TRUE(read_ok({{"settings", json::array()}}).settings.password.empty());

    // The fourth element is the settings. Leaving out the trailing ones gives no topic and no
    // subscriptions.
    const Details positional = read_ok(json::array({"", "", 1883, {{"clientId", "c"}}}));
    EXPECT_EQ(positional.settings.client_id, "c");
    EXPECT_TRUE(collect_topics(positional).empty());
    // In a credentials array the second element is the username.
    const Details credentials_positional = read_ok({{"settings", {"id", "user"}}});
    EXPECT_EQ(credentials_positional.settings.username, "user");
}

TEST(DetailsDerived, BrokerHostAndCompleteness)
{
    struct Case {
        std::string host, host_address, broker;
    };
    const Case cases[] = {
        {"whatever", " 10.0.0.5:1883\t", "10.0.0.5:1883"},
        {"mqtt://10.0.0.5:1883/mqtt", "  ", "10.0.0.5"},
        {"10.0.0.5:8883", "", "10.0.0.5"},
        {"tcp://a://b", "", "a"},
        {" broker.example/path ", "", "broker.example"},
        {"mqtt://", "", ""},
        {"", "", ""},
        {"\u3000h\u00a0", "", "h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + " | " + c.host_address);
        const Details d = with({{"host", c.host}, {"hostAddress", c.host_address}});
        EXPECT_EQ(broker_host(d), c.broker);
        EXPECT_EQ(details_complete(d), !c.broker.empty());
    }
    // Only an empty client id fails; a single space counts as present, unlike the blank checks
    // applied to the host.
    Details no_id = with({{"host", "h"}});
    no_id.settings.client_id = "";
    EXPECT_FALSE(details_complete(no_id));
    no_id.settings.client_id = " ";
    EXPECT_TRUE(details_complete(no_id));
}

// An integer or a decimal string is accepted when it falls within 1 to 65535. The string may have
// surrounding spaces, one leading '+' and leading zeros. Floats, exponents, booleans, arrays,
// null, zero, negatives and oversized numbers fall back to 1883.
TEST(DetailsDerived, PortOnlyWhenUsable)
{
    const std::pair<json, int> cases[] = {
        {8883, 8883}, {"8883", 8883}, {" +8883 ", 8883}, {"0008883", 8883}, {65535, 65535}, {1, 1},
        {0, 1883}, {65536, 1883}, {70000, 1883}, {-1, 1883}, {json::parse("8883.0"), 1883},
        {json::parse("1e3"), 1883}, {"0", 1883}, {"65536", 1883}, {"-1", 1883}, {"8883.0", 1883},
        {"1e3", 1883}, {"", 1883}, {"+", 1883}, {"++1", 1883}, {true, 1883}, {json::array({8883}), 1883},
        {nullptr, 1883}, {json::parse("99999999999999999999999"), 1883},
    };
    for (const auto& [port, expected] : cases) {
        SCOPED_TRACE(port.dump());
        EXPECT_EQ(mqtt_port_or_default(with({{"port", port}})), expected);
    }
    EXPECT_EQ(mqtt_port_or_default(with({})), 1883);
}

// The single topic comes first, then the subscribe entries in order. Each is trimmed, blank ones
// are dropped, and repeats are kept.
TEST(DetailsDerived, TopicsKeepOrderAndRepeatsButNotBlanks)
{
    const Details d = with({{"topic", " orders "}, {"subscribe", {{{"topic", "orders"}}, {{"topic", " "}}, {{"topic", "b"}}}}});
    EXPECT_EQ(collect_topics(d), (std::vector<std::string>{"orders", "orders", "b"}));
    EXPECT_TRUE(collect_topics(with({{"topic", "\t"}})).empty());
}

// The key joins the broker host and the resolved port with the client id, username and password,
// so " 8883" equals 8883. topic, and host when hostAddress is set, leave it unchanged.
TEST(DetailsDerived, KeyDiffersForEveryPartOfTheLoginAndPlace)
{
    const json base = {{"hostAddress", "10.0.0.5"}, {"port", 8883},
                       {"settings", {{"clientId", "c"}, {"username", "u"}, {"password", "p"}}}};
    const std::string key = link_key(read_ok(base));
    EXPECT_EQ(key, "10.0.0.5:8883|c|u|p");

    json same = base;
    same["port"] = " 8883";
    same["topic"] = "other";
    same["host"] = "ignored";
    EXPECT_EQ(link_key(read_ok(same)), key);

    const std::pair<std::string, json> changes[] = {
        {"/hostAddress", "10.0.0.6"}, {"/port", 1883}, {"/settings/clientId", "d"},
        {"/settings/username", "v"}, {"/settings/password", "q"},
    };
    // Each JSON pointer changes a single field of the copy, and every such change must give a new
    // key.
    for (const auto& [pointer, value] : changes) {
        SCOPED_TRACE(pointer);
        json changed = base;
        changed[json::json_pointer(pointer)] = value;
        EXPECT_NE(link_key(read_ok(changed)), key);
    }
}
