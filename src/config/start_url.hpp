#pragma once
// The address the start page opens: the custom POS address, the beta POS or the launch
// service.

#include <boost/url/url.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "config/builtin.hpp"
#include "config/settings.hpp"

namespace tabro::config {

// The custom address, trimmed of white space and parsed, when it is a trusted POS address.
std::optional<boost::urls::url> parse_custom_url(std::string_view text);

// "custom" with a valid custom address: that address (normalised); "beta", or a custom
// address that fails: the beta POS; anything else: the launch service with the query pairs
// electron, shell, version and machineId.
std::string start_url(const Settings& settings, std::string_view machine_id,
                      std::string_view version = config::version);

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a blank becomes "+",
// every other byte is percent-encoded.
std::string form_urlencode(std::string_view text);

}  // namespace tabro::config
