/*
 * Chooses the address of the first page. A "custom" setting uses its URL when it parses and is
 * trusted; a refused custom URL and "beta" both give the beta address. Any other value gives the
 * launch address, with fixed, version and machine-id parameters form-encoded onto its query.
 */
#include "config/start_url.hpp"

#include <stdexcept>
#include <utility>

#include "bridge/trusted_origin.hpp"
#include "text/unicode_text.hpp"
#include "url/page_url.hpp"

namespace tabro::config {

std::string form_urlencode(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Letters, digits and "*-._" stay, a space becomes '+', any other byte becomes %XX: "a b/"
        // gives "a+b%2F".
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '*' || b == '-' ||
            b == '.' || b == '_') {
            out += c;
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 0x0F];
        }
    }
    return out;
}

std::optional<boost::urls::url> parse_custom_url(std::string_view text)
{
    // White space around the setting is trimmed before it is parsed.
    auto url = url::parse_page_url(text::trim_white_space(text));
    if (!url || !bridge::is_trusted_url(*url)) return std::nullopt;
    return url;
}

std::string start_url(const Settings& settings, std::string_view machine_id, std::string_view version)
{
    if (settings.pos == "custom") {
        if (auto custom = parse_custom_url(settings.custom_url)) return std::string(custom->buffer());
    }
    if (settings.pos == "custom" || settings.pos == "beta") return std::string(beta_url);

    auto launch = url::parse_page_url(launch_url);
    // The launch address is a built-in constant; if it does not parse, logic_error is thrown.
    if (!launch) throw std::logic_error("static url");
    const std::pair<std::string_view, std::string_view> pairs[] = {
        {"electron", "28"}, {"shell", shell_word}, {"version", version}, {"machineId", machine_id}};
    std::string query(launch->encoded_query());
    for (const auto& [name, value] : pairs) {
        // Any query the launch address already has is kept, with '&' only between parts, e.g.
        // "electron=28&shell=...".
        if (!query.empty()) query += '&';
        query += form_urlencode(name) + "=" + form_urlencode(value);
    }
    launch->set_encoded_query(query);
    return std::string(launch->buffer());
}

}  // namespace tabro::config
