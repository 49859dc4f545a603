/*
 * Checks an address against a list of allowed patterns, each with an optional extra test, and
 * copies out the bare patterns for code that can match only patterns.
 */
#include "ui/allowed_addresses.hpp"

#include <algorithm>

namespace tabro::ui {

bool allows(std::span<const AllowedAddress> addresses, boost::urls::url_view url)
{
    return std::any_of(addresses.begin(), addresses.end(), [&](const AllowedAddress& a) {
        return framework::matches(a.pattern, url) && (!a.also || a.also(url));
    });
}

std::vector<framework::AddressPattern> patterns_of(std::span<const AllowedAddress> addresses)
{
    std::vector<framework::AddressPattern> out;
    for (const auto& a : addresses) out.push_back(a.pattern);
    return out;
}

}  // namespace tabro::ui
