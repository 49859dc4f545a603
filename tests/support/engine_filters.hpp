#pragma once
// What the engine does with a window's allowed top-level patterns: their filters' syntax is a
// subset of ECMAScript's, compared without regard to case.

#include <regex>
#include <string>
#include <vector>

#include "framework/address_pattern.hpp"
#include "url/page_url.hpp"

namespace tabro::test {

// `address` is read as the engine would write it first (scheme and host in lower case...).
inline bool engine_lets_through(const std::vector<framework::AddressPattern>& allowed, const std::string& address)
{
    const auto url = url::parse_page_url(address);
    if (!url) return false;
    const std::string written(url->buffer());
    for (const auto& pattern : allowed)
        for (const auto& filter : framework::url_filters(pattern))
            if (std::regex_search(written, std::regex(filter, std::regex::ECMAScript | std::regex::icase))) return true;
    return false;
}

}  // namespace tabro::test
