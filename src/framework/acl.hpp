#pragma once
// Access control of the command channel: which window and which page origin may call which
// command. Permissions and capabilities are resolved once, when the application context is
// built; every call is checked before its arguments are decoded and before any handler runs.

#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tabro::framework {

// One permission of a manifest: the commands it allows or denies.
struct Permission {
    std::string id;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

// Grants permissions to windows (glob patterns over labels) and to page origins: local pages
// (the application's own origin) and/or remote addresses matching URL patterns.
struct Capability {
    std::string id;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    bool local = false;
    std::vector<std::string> remote_urls;
    std::vector<std::string> permissions;
};

// Where the calling page stands, as the native side knows it (never as the page claims).
struct Origin {
    bool local = false;
    std::string url;  // the page's current address when remote; empty: unreadable

    static Origin of_page(std::optional<std::string> current_url);
};

// A compiled remote URL pattern: "https://host" or "https://*.host", optionally with a port.
// Any path, query and fragment match; the port must be the pattern's (default when none).
class UrlPattern {
public:
    // Throws std::invalid_argument for a pattern outside that form.
    explicit UrlPattern(std::string_view source);
    bool matches(std::string_view url) const;
    const std::string& source() const { return source_; }

private:
    std::string source_;
    std::string scheme_;
    std::string host_;          // exact host, or the suffix after "*." when wildcard_
    bool wildcard_ = false;
    std::string port_;          // empty: the scheme's default port only
};

// Whole-label glob: '*' matches any run of characters, case-sensitive.
bool glob_match(std::string_view pattern, std::string_view text);

class Acl {
public:
    struct Grant {
        std::vector<std::string> windows;
        std::vector<std::string> webviews;
        std::optional<UrlPattern> remote;  // empty: the local origin
    };

    // Throws std::invalid_argument when a capability names an unknown permission or a pattern
    // does not compile.
    static Acl resolve(const std::vector<Permission>& manifest, const std::vector<Capability>& capabilities);

    // The access decision for one call. `command` exactly as sent.
    bool allows(std::string_view command, std::string_view window, std::string_view webview,
                const Origin& origin) const;

    const std::map<std::string, std::vector<Grant>, std::less<>>& allowed() const { return allowed_; }

private:
    static bool matches(const Grant& grant, std::string_view window, std::string_view webview, const Origin& origin);

    std::map<std::string, std::vector<Grant>, std::less<>> allowed_;
    std::map<std::string, std::vector<Grant>, std::less<>> denied_;
};

// The refusal text, for refused and unknown commands alike.
std::string acl_refusal(std::string_view command);

}  // namespace tabro::framework
