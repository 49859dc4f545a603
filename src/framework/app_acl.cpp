/*
 * Builds the program's permission manifest and its two capabilities, then resolves them into an
 * Acl. Each listed command gets an "allow-tb-" and a "deny-tb-" permission named from a stem. The
 * capabilities refer to allow ids made by the same stem function, so every id they name exists in
 * the manifest.
 */
#include "framework/app_acl.hpp"

#include <array>
#include <string>

namespace tabro::framework {

namespace {

constexpr std::array<std::string_view, 12> commands{
    "tb_activate",  "tb_close_window", "tb_list_printers", "tb_open_external",
    "tb_open_settings", "tb_scan_network", "tb_send", "tb_settings_get",
    "tb_settings_set", "tb_start_url", "tb_status", "tb_test_print",
};

// "tb_close_window" -> "close-window"
std::string permission_stem(std::string_view command)
{
    // substr(3) drops the "tb_" prefix that every listed command carries; a shorter name would
    // throw.
    std::string stem(command.substr(3));
    for (char& c : stem)
        if (c == '_') c = '-';
    return stem;
}

std::vector<std::string> allow_ids(std::initializer_list<std::string_view> names)
{
    std::vector<std::string> ids;
    // A name outside `commands` would give an id absent from the manifest, and Acl::resolve would
    // throw.
    for (auto name : names) ids.push_back("allow-tb-" + permission_stem(name));
    return ids;
}

}  // namespace

std::vector<Permission> app_permissions()
{
    std::vector<Permission> permissions;
    for (auto command : commands) {
        std::string stem = permission_stem(command);
        permissions.push_back(Permission{"allow-tb-" + stem, {std::string(command)}, {}});
        permissions.push_back(Permission{"deny-tb-" + stem, {}, {std::string(command)}});
    }
    return permissions;
}

std::vector<Capability> app_capabilities(std::string_view pos_domain)
{
    std::string domain(pos_domain);
    // Both the bare domain and "*." are listed because the wildcard pattern needs at least one
    // label before the domain.
    return {
        Capability{
            "pos-bridge",
            {"main", "popup-*"},
            {},
            true,
            {"https://" + domain, "https://*." + domain},
            allow_ids({"tb_activate", "tb_close_window", "tb_open_external", "tb_open_settings", "tb_send",
                       "tb_status"}),
        },
        Capability{
            "shell-pages",
            {"main", "settings"},
            {},
            true,
            {},
            allow_ids({"tb_list_printers", "tb_open_external", "tb_open_settings", "tb_scan_network",
                       "tb_settings_get", "tb_settings_set", "tb_start_url", "tb_test_print"}),
        },
    };
}

Acl app_acl(std::string_view pos_domain)
{
    return Acl::resolve(app_permissions(), app_capabilities(pos_domain));
}

}  // namespace tabro::framework
