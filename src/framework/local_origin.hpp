#pragma once
// The application's own origin: the embedded pages are served as tabro://localhost/<path>.
// A page counts as local only when scheme and host are both exactly these (never a prefix).

#include <string>
#include <string_view>

namespace tabro::framework {

inline constexpr std::string_view local_scheme = "tabro";
inline constexpr std::string_view local_host = "localhost";

// "index.html" or "/index.html" -> "tabro://localhost/index.html".
std::string local_url(std::string_view page);

// True when the address parses and its scheme and host are the local ones (case-insensitive,
// as a URL parser lower-cases both); userinfo or a port disqualify it.
bool is_local_url(std::string_view url);

}  // namespace tabro::framework
