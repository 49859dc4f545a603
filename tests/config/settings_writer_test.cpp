/*
 * Checks the exact bytes write_settings produces and that read_settings gives back the same
 * Settings. The file has a fixed key order, a two-space indent and no trailing newline. Zoom is
 * written in the shortest form that round-trips, and strings use JSON escapes.
 */
#include "config/settings_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "config/settings_reader.hpp"

using tabro::config::default_settings;
using tabro::config::read_settings;
using tabro::config::Settings;
using tabro::config::write_settings;

TEST(SettingsWriter, DefaultFileBytes)
{
    EXPECT_EQ(write_settings(default_settings()),
              "{\n"
              "  \"pos\": \"beta\",\n"
              "  \"customUrl\": \"\",\n"
              "  \"keepInTray\": true,\n"
              "  \"autostart\": true,\n"
              "  \"orderPopups\": true,\n"
              "  \"zoom\": 1.0,\n"
              "  \"trayHintShown\": false\n"
              "}");
}

TEST(SettingsWriter, ZoomInShortestRoundTripForm)
{
    // Non-finite zooms are written as null, which the reader refuses for zoom, so the round trip
    // below is tried only for finite values.
    const std::pair<double, const char*> cases[] = {
        {1.0, "1.0"},
        {2.0, "2.0"},
        {1.1 + 0.1, "1.2000000000000002"},
        {0.5, "0.5"},
        {1.25, "1.25"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& [zoom, text] : cases) {
        SCOPED_TRACE(text);
        Settings s;
        s.zoom = zoom;
        const std::string file = write_settings(s);
        // The leading newline, the indent and the trailing comma pin the whole zoom line, so 1.0
        // must keep its .0 and no longer digit string can match.
        EXPECT_NE(file.find(std::string("\n  \"zoom\": ") + text + ",\n"), std::string::npos) << file;
        if (std::isfinite(zoom)) {
            const auto back = read_settings(std::string_view(file));
            ASSERT_TRUE(back.settings) << back.error;
            EXPECT_EQ(back.settings->zoom, zoom);  // exactly the same double
        }
    }
}

TEST(SettingsWriter, StringsEscapedAndReadBack)
{
    const Settings s{"custom\"\\", "https://a.tabropos.example/\u00e9?\x01\n\t", false, true, false, 1.75, true};
    const std::string file = write_settings(s);
    EXPECT_NE(file.find(R"("pos": "custom\"\\",)"), std::string::npos) << file;
    // The 0x01 byte, the newline and the tab are escaped, while é stays as raw UTF-8 bytes.
    EXPECT_NE(file.find("\"customUrl\": \"https://a.tabropos.example/\u00e9?\\u0001\\n\\t\","), std::string::npos)
        << file;
    const auto back = read_settings(std::string_view(file));
    ASSERT_TRUE(back.settings) << back.error;
    EXPECT_EQ(*back.settings, s);
}
