#pragma once
// The five embedded pages, compiled in Brotli-compressed (the table is generated from ui/ when
// the program is built) and unpacked only when a page is asked for. Nothing comes from disk.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tabro::framework {

struct Asset {
    std::string bytes;
    std::string_view content_type;
};

// The page stored under `path` ("/index.html", ...), unpacked; empty for any other path, and
// for a stored page that fails to unpack (a broken build). Any thread.
std::optional<Asset> find_asset(std::string_view path);

// The paths the table holds, in byte order.
std::span<const std::string_view> asset_paths();

// Content type of a served file, from its extension.
std::string_view content_type_for(std::string_view path);

namespace detail {
struct PackedPage {
    std::string_view path;
    std::span<const unsigned char> packed;
    std::size_t unpacked_size;
};
// Defined by the generated table, sorted by path.
extern const PackedPage packed_pages[];
extern const std::size_t packed_page_count;
}  // namespace detail

}  // namespace tabro::framework
