#pragma once
// The addresses a window lets its top-level page show, written once for both readers: the
// window's navigation rule, and the engine, which stops every other top-level load before its
// first request and hands it to that rule.

#include <boost/url/url_view.hpp>

#include <span>
#include <vector>

#include "framework/address_pattern.hpp"

namespace tabro::ui {

struct AllowedAddress {
    framework::AddressPattern pattern;
    // Where the rule is finer than a pattern can say: the address must also pass this. The
    // engine lets the pattern through, so the rule still has the last word.
    bool (*also)(boost::urls::url_view url) = nullptr;
};

// `url` as url::parse_page_url gives it.
bool allows(std::span<const AllowedAddress> addresses, boost::urls::url_view url);

std::vector<framework::AddressPattern> patterns_of(std::span<const AllowedAddress> addresses);

}  // namespace tabro::ui
