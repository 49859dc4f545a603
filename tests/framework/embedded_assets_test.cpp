// The compiled-in page table: every page found and byte-exact after unpacking (with the
// built-in values filled in), nothing else served.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "config/builtin.hpp"
#include "framework/embedded_assets.hpp"

namespace tabro::framework {
namespace {

// Raw bytes of `ui/<name>` under the source tree; a missing file reads as an empty string.
std::string read_source(const std::string& name)
{
    std::ifstream in(std::string(TABRO_SOURCE_DIR) + "/ui/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pages with the built-in values filled in, as the build does it for this platform (a
// value named TABRO_X_LINUX also fills @TABRO_X@).
std::string rendered(std::string text)
{
    // Fills `@NAME@` placeholders from the `#define` lines of the source `builtin.hpp`.
    std::ifstream in(std::string(TABRO_SOURCE_DIR) + "/src/config/builtin.hpp");
    // The lazy name stops before an optional `_LINUX`, captured on its own; the quoted value is
    // used as written. For TABRO_X_LINUX "v" the groups are TABRO_X and _LINUX.
    std::regex define(R"re(^#define (TABRO_[A-Z0-9_]+?)(_LINUX)? "(.*)"$)re");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, define)) continue;
        const std::string value = m[3].str();
        // Fills the full name, then the name without `_LINUX`; for a plain define both are the
        // same, and the second pass finds nothing left. The first line in the file that fills a
        // placeholder wins.
        for (std::string name : {m[1].str() + m[2].str(), m[1].str()}) {
            const std::string key = "@" + name + "@";
            // Each search resumes after the inserted value, so a value that contains its own key
            // is not replaced again and the loop ends.
            for (auto pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + value.size()))
                text.replace(pos, key.size(), value);
        }
    }
    return text;
}

TEST(EmbeddedAssets, HoldsExactlyTheFivePages)
{
    auto paths = asset_paths();
    std::vector<std::string> got(paths.begin(), paths.end());
    // The paths are expected in exactly this order, and nothing else.
    EXPECT_EQ(got, (std::vector<std::string>{"/app.css", "/index.html", "/mark.svg", "/settings.html",
                                             "/settings.js"}));
}

TEST(EmbeddedAssets, EachPageUnpacksByteExactWithBuiltInValues)
{
    struct Page {
        const char* path;
        const char* type;
    };
    for (auto page : {Page{"/index.html", "text/html; charset=utf-8"}, Page{"/settings.html", "text/html; charset=utf-8"},
                      Page{"/settings.js", "text/javascript; charset=utf-8"}, Page{"/app.css", "text/css; charset=utf-8"},
                      Page{"/mark.svg", "image/svg+xml"}}) {
        auto asset = find_asset(page.path);
        ASSERT_TRUE(asset) << page.path;
        // The file name is the asset path without its leading slash.
        std::string expected = rendered(read_source(std::string(page.path).substr(1)));
        EXPECT_EQ(asset->bytes, expected) << page.path;
        EXPECT_EQ(asset->content_type, page.type);
        // A placeholder left unfilled means the page names a value with no define for it.
        EXPECT_EQ(asset->bytes.find("@TABRO_"), std::string::npos) << page.path << " keeps a placeholder";
    }
}

TEST(EmbeddedAssets, BuiltInDomainReachesThePages)
{
    auto index = read_source("index.html");
    // Skipped when the source page has no domain placeholder to fill.
    if (index.find("@TABRO_POS_DOMAIN@") == std::string::npos) GTEST_SKIP() << "index.html names no domain";
    EXPECT_NE(find_asset("/index.html")->bytes.find(config::pos_domain), std::string::npos);
}

TEST(EmbeddedAssets, AnythingElseIsNotFound)
{
    // Lookup is exact: there is no change of case and no removal of queries, doubled slashes, dot
    // segments or percent escapes, and a path needs its leading slash.
    for (const char* path : {"", "/", "index.html", "/index.htm", "/index.html/", "/INDEX.HTML", "/index.html?x=1",
                             "//index.html", "/../index.html", "/./index.html", "/ui/index.html",
                             "/etc/passwd", "/settings.json", "/index%2Ehtml"}) {
        EXPECT_FALSE(find_asset(path)) << path;
    }
}

TEST(EmbeddedAssets, ContentTypeByExtension)
{
    EXPECT_EQ(content_type_for("/a.html"), "text/html; charset=utf-8");
    EXPECT_EQ(content_type_for("/a.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(content_type_for("/a.css"), "text/css; charset=utf-8");
    EXPECT_EQ(content_type_for("/a.svg"), "image/svg+xml");
    // Any other extension falls back to a generic binary type.
    EXPECT_EQ(content_type_for("/a.bin"), "application/octet-stream");
}

}  // namespace
}  // namespace tabro::framework
