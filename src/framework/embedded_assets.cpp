/*
 * Serves embedded pages from a generated table sorted by path. find_asset binary-searches that
 * table and Brotli-unpacks the entry into a buffer of its recorded size. It then attaches a
 * content type chosen by file extension.
 */
#include "framework/embedded_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <vector>

namespace tabro::framework {

namespace {

std::span<const detail::PackedPage> table()
{
    return {detail::packed_pages, detail::packed_page_count};
}

bool ends_with(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::optional<Asset> find_asset(std::string_view path)
{
    auto pages = table();
    // lower_bound relies on the table being sorted by byte order of path.
    auto it = std::lower_bound(pages.begin(), pages.end(), path,
                               [](const detail::PackedPage& p, std::string_view key) { return p.path < key; });
    if (it == pages.end() || it->path != path) return std::nullopt;

    std::string bytes(it->unpacked_size, '\0');
    std::size_t size = bytes.size();
    auto result = BrotliDecoderDecompress(it->packed.size(), it->packed.data(), &size,
                                          reinterpret_cast<uint8_t*>(bytes.data()));
    // Output of any other length than the recorded size counts as a failure and yields nothing.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != it->unpacked_size) return std::nullopt;
    return Asset{std::move(bytes), content_type_for(path)};
}

std::span<const std::string_view> asset_paths()
{
    // Built once on first use; the static's initialization is thread-safe.
    static const std::vector<std::string_view> paths = [] {
        std::vector<std::string_view> out;
        for (const auto& page : table()) out.push_back(page.path);
        return out;
    }();
    return paths;
}

std::string_view content_type_for(std::string_view path)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".json", "application/json"},
        {".png", "image/png"},
    }};
    // The match is case-sensitive: "/A.HTML" falls through to "application/octet-stream".
    for (const auto& [ext, type] : types)
        if (ends_with(path, ext)) return type;
    return "application/octet-stream";
}

}  // namespace tabro::framework
