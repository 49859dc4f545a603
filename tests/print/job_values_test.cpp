// Reading the raw job fields back: json_value_text and the column count.

#include "print/print_job.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using tabro::print::job_columns;
using tabro::print::json_value_text;
using tabro::print::PrintJob;
using tabro::print::PrintSettings;

// Numbers come back in their shortest text form, so 1e20 stays "1e20". Strings are trimmed of
// Unicode spaces, including the no-break space and line separator. Booleans, arrays, objects, null
// and an absent value all give an empty text.
TEST(JsonValueText, NumbersTextsAndTheRest)
{
    const std::vector<std::pair<std::optional<json>, std::string>> cases = {
        {json(17), "17"},
        {json("17"), "17"},
        {json(-3), "-3"},
        {json(2.5), "2.5"},
        {json(1e20), "1e20"},  // a print id written as the page writes it
        {json(1e-7), "1e-7"},
        {json(9100), "9100"},
        {json(" A-17\t"), "A-17"},
        {json("\u00a0 192.168.1.20 \u2028"), "192.168.1.20"},
        {json("   "), ""},
        {json(true), ""},
        {json::array({1}), ""},
        {json::object({{"a", 1}}), ""},
        {json(nullptr), ""},
        {std::nullopt, ""},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value ? value->dump() : "absent");
        EXPECT_EQ(json_value_text(value), expected);
    }
}

TEST(JobColumns, WholeNumbersFrom16To96)
{
    // Builds a job whose settings carry only the given width and reads its column count.
    const auto columns = [](std::optional<json> width) {
        PrintJob job;
        job.option.settings = PrintSettings{std::move(width)};
        return job_columns(job);
    };
    // A width counts only as a whole integer, or integer text with an optional '+' and surrounding
    // spaces, from 16 to 96. The float 32.0 and text that overflows 64 bits both fail.
    const std::vector<std::pair<json, std::optional<unsigned>>> cases = {
        {json(32), 32u},
        {json(" +32 "), 32u},
        {json("\t48\u3000"), 48u},
        {json(16), 16u},
        {json(96), 96u},
        {json("016"), 16u},
        {json(15), std::nullopt},
        {json(97), std::nullopt},
        {json(32.5), std::nullopt},
        {json(32.0), std::nullopt},
        {json(-32), std::nullopt},
        {json("-32"), std::nullopt},
        {json("32a"), std::nullopt},
        {json("+"), std::nullopt},
        {json("+-32"), std::nullopt},
        {json("3 2"), std::nullopt},
        {json("18446744073709551616"), std::nullopt},
        {json(true), std::nullopt},
        {json::array({32}), std::nullopt},
    };
    for (const auto& [width, expected] : cases) {
        SCOPED_TRACE(width.dump());
        EXPECT_EQ(columns(width), expected);
    }
    EXPECT_EQ(columns(std::nullopt), std::nullopt);
    // Absent settings give no column count, just as an absent width does.
    EXPECT_EQ(job_columns(PrintJob{}), std::nullopt) << "no settings";
}
