// Reading a print job: every key's accepted types, null as absent, the positional form, and
// the refusals with their messages.

#include "print/print_job.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using tabro::print::PrintJob;
using tabro::print::read_print_job;

namespace {

// Returns the parsed job, or on refusal records a non-fatal failure with the input and message and
// returns a default job, so the test continues.
PrintJob accepted(const std::string& text)
{
    auto read = read_print_job(json::parse(text));
    if (auto* error = std::get_if<std::string>(&read)) {
        ADD_FAILURE() << text << " refused: " << *error;
        return {};
    }
    return std::get<PrintJob>(std::move(read));
}

}  // namespace

// No key is required: "{}" leaves every optional unset and data empty.
TEST(ReadPrintJob, EmptyObjectIsAJobWithNothingSet)
{
    const auto job = accepted("{}");
    EXPECT_FALSE(job.print_id);
    EXPECT_FALSE(job.printer_type);
    EXPECT_FALSE(job.option.host);
    EXPECT_FALSE(job.option.port);
    EXPECT_FALSE(job.option.settings);
    EXPECT_TRUE(job.data.empty());
    EXPECT_FALSE(job.refdata);
}

// Values are kept as given: host keeps its spaces, port stays the string "9100" and width stays
// "+32". Unknown keys ("extra", "x", "dpi") are ignored, and data keeps elements of any type.
TEST(ReadPrintJob, FullObjectKeepsRawValuesAndIgnoresOtherKeys)
{
    const auto job = accepted(R"({
        "printId": 17, "printerType": "network", "extra": [1, 2],
        "option": {"host": " 10.0.0.5 ", "port": "9100", "settings": {"width": "+32", "dpi": 203}, "x": 1},
        "data": [{"type": "text", "value": "a"}, 5, "not a command"],
        "refdata": {"orderNo": "A-1", "showAlert": true}})");
    EXPECT_EQ(job.print_id, json(17));
    EXPECT_EQ(job.printer_type, "network");
    EXPECT_EQ(job.option.host, json(" 10.0.0.5 "));
    EXPECT_EQ(job.option.port, json("9100"));
    ASSERT_TRUE(job.option.settings);
    EXPECT_EQ(job.option.settings->width, json("+32"));
    EXPECT_EQ(job.data, json::parse(R"([{"type": "text", "value": "a"}, 5, "not a command"])").get<std::vector<json>>());
    EXPECT_EQ(job.refdata, json::parse(R"({"orderNo": "A-1", "showAlert": true})"));
}

// null reads as absent for these keys; the last line shows settings present while its width, given
// as null, stays unset.
TEST(ReadPrintJob, NullCountsAsAbsentWhereAllowed)
{
    const auto job = accepted(R"({"printId": null, "printerType": null, "refdata": null,
        "option": {"host": null, "port": null, "settings": null}})");
    EXPECT_FALSE(job.print_id);
    EXPECT_FALSE(job.printer_type);
    EXPECT_FALSE(job.refdata);
    EXPECT_FALSE(job.option.host);
    EXPECT_FALSE(job.option.port);
    EXPECT_FALSE(job.option.settings);
    EXPECT_FALSE(accepted(R"({"option": {"settings": {"width": null}}})").option.settings->width);
}

TEST(ReadPrintJob, RawFieldsTakeAnyType)
{
    for (const char* value : {"true", "[1]", R"({"a":1})", "-2.5", R"("x")"}) {
        SCOPED_TRACE(value);
        const std::string v = value;
        // For "-2.5" this builds
        // {"printId":-2.5,"refdata":-2.5,"option":{"host":-2.5,"port":-2.5,"settings":{"width":-2.5}}}.
        const auto job = accepted(R"({"printId":)" + v + R"(,"refdata":)" + v + R"(,"option":{"host":)" + v
                                  + R"(,"port":)" + v + R"(,"settings":{"width":)" + v + "}}}");
        const json expected = json::parse(v);
        EXPECT_EQ(job.print_id, expected);
        EXPECT_EQ(job.refdata, expected);
        EXPECT_EQ(job.option.host, expected);
        EXPECT_EQ(job.option.port, expected);
        EXPECT_EQ(job.option.settings->width, expected);
    }
}

TEST(ReadPrintJob, PositionalForm)
{
    // Elements map in order to printId, printerType, option, data and refdata, and missing
    // trailing elements stay absent.
    const auto job = accepted(R"(["A-1", "network", {"host": "10.0.0.5"}])");
    EXPECT_EQ(job.print_id, json("A-1"));
    EXPECT_EQ(job.printer_type, "network");
    EXPECT_EQ(job.option.host, json("10.0.0.5"));
    EXPECT_TRUE(job.data.empty());
    EXPECT_FALSE(job.refdata);

    // The option may also be an array [host, port, settings], with settings given as [width]:
    // "Kitchen", 9100 and [40] give width 40.
    const auto full = accepted(R"([1, "usb", ["Kitchen", 9100, [40]], [{"type": "cut"}], {"a": 1}])");
    EXPECT_EQ(full.option.host, json("Kitchen"));
    EXPECT_EQ(full.option.port, json(9100));
    EXPECT_EQ(full.option.settings->width, json(40));
    EXPECT_EQ(full.data.size(), 1u);
    EXPECT_EQ(full.refdata, json::parse(R"({"a": 1})"));

    EXPECT_FALSE(accepted("[]").print_id);
    // null in positions 0, 1 and 4 reads as absent, and an empty option array gives an option with
    // nothing set.
    EXPECT_FALSE(accepted(R"([null, null, [], [], null])").option.settings);
}

TEST(ReadPrintJob, Refusals)
{
    // Messages name the type found, with the literal for scalars but only "sequence" or "map" for
    // arrays and objects. option and data refuse null, although other keys accept it. Length
    // limits are 3 for an option array, 1 for settings and 5 for the whole job.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"null", "invalid type: null, expected struct PrintJob"},
        {"true", "invalid type: boolean `true`, expected struct PrintJob"},
        {"12", "invalid type: integer `12`, expected struct PrintJob"},
        {R"("job")", R"(invalid type: string "job", expected struct PrintJob)"},
        {R"({"printerType": 5})", "invalid type: integer `5`, expected a string"},
        {R"({"printerType": false})", "invalid type: boolean `false`, expected a string"},
        {R"({"printerType": ["network"]})", "invalid type: sequence, expected a string"},
        {R"({"printerType": {}})", "invalid type: map, expected a string"},
        {R"({"option": null})", "invalid type: null, expected struct PrintOption"},
        {R"({"option": 1.5})", "invalid type: floating point `1.5`, expected struct PrintOption"},
        {R"({"option": "10.0.0.5"})", R"(invalid type: string "10.0.0.5", expected struct PrintOption)"},
        {R"({"option": true})", "invalid type: boolean `true`, expected struct PrintOption"},
        {R"({"option": [1, 2, null, 4]})", "invalid length 4, expected fewer elements in array"},
        {R"({"option": {"settings": 48}})", "invalid type: integer `48`, expected struct PrintSettings"},
        {R"({"option": {"settings": "48"}})", R"(invalid type: string "48", expected struct PrintSettings)"},
        {R"({"option": {"settings": false}})", "invalid type: boolean `false`, expected struct PrintSettings"},
        {R"({"option": {"settings": [48, 1]}})", "invalid length 2, expected fewer elements in array"},
        {R"({"data": null})", "invalid type: null, expected a sequence"},
        {R"({"data": "text"})", R"(invalid type: string "text", expected a sequence)"},
        {R"({"data": -3})", "invalid type: integer `-3`, expected a sequence"},
        {R"({"data": {"type": "cut"}})", "invalid type: map, expected a sequence"},
        {R"([1, 2, {}, [], null, 6])", "invalid length 6, expected fewer elements in array"},
        {R"([1, "network", null])", "invalid type: null, expected struct PrintOption"},
        {R"([1, 2])", "invalid type: integer `2`, expected a string"},
        {R"(["a", "b", {}, "data"])", R"(invalid type: string "data", expected a sequence)"},
    };
    for (const auto& [input, message] : cases) {
        SCOPED_TRACE(input);
        const auto read = read_print_job(json::parse(input));
        const auto* error = std::get_if<std::string>(&read);
        // The ASSERT stops the test at the first input that was accepted.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(*error, message);
    }
}

TEST(ReadPrintJob, StopsAtTheFirstError)
{
    // Keys are read in byte order: "data" comes before "option".
    const auto read = read_print_job(json::parse(R"({"option": null, "data": 1})"));
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    // Both keys are invalid, yet only the data message comes back; the null option is never
    // reported.
    EXPECT_EQ(std::get<std::string>(read), "invalid type: integer `1`, expected a sequence");
}
