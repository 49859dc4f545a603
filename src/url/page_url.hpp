#pragma once
// Reading a page address the way a browser's URL parser would, as far as the trust rule
// and the start address depend on it. Boost.URL follows RFC 3986; on top of it: blanks and
// C0 control characters around the text are trimmed, tabs and line breaks inside it are
// dropped, a backslash counts as "/" before the query in http(s)-like addresses, scheme and
// host are lower-cased, the scheme's default port is dropped and a bare host gets the path
// "/"; characters a browser would percent-encode (non-ASCII, blanks, quotes...) are
// percent-encoded. A host that a browser would still rewrite (percent-escapes, numeric IPv4 forms) is
// kept as written and left for the trust rule to refuse.

#include <boost/url/url.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tabro::url {

// An absolute address, or nothing when the text is not one.
std::optional<boost::urls::url> parse_page_url(std::string_view text);

// The same, with the parser's reason when the text is not an address.
std::variant<boost::urls::url, std::string> read_page_url(std::string_view text);

// The normalising half of parse_page_url, for an address already parsed as RFC 3986 text:
// scheme and host in lower case, the scheme's default port dropped, "/" for a bare host of an
// http(s)-like address. False when the port is not a number up to 65535 or the authority was
// not read whole; the address may then be half changed.
bool normalise_page_url(boost::urls::url& url);

}  // namespace tabro::url
