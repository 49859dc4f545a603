#pragma once
// Handing an address to the system's default handler, and the one gate in front of it.

#include <optional>
#include <string>
#include <string_view>

namespace tabro::framework {

class Opener {
public:
    virtual ~Opener() = default;
    // Opens the address with the default handler of its scheme. Returns the error text on
    // failure, nothing on success. Callable from any thread.
    virtual std::optional<std::string> open(const std::string& address) = 0;
};

// Reads the address as page addresses are read (url/page_url.hpp: outer blanks trimmed, blanks
// and non-ASCII characters percent-encoded, scheme and host in lower case), lets only http,
// https, mailto, tel and whatsapp through, and hands the address written back as text to the
// opener. Returns the reader's error text, "unsupported link", "invalid host" (a character no
// host may hold) or the opener's error text; nothing on success. Logs nothing.
std::optional<std::string> open_external_link(Opener& opener, std::string_view address);

}  // namespace tabro::framework
