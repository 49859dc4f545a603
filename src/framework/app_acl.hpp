#pragma once
// The program's own permission manifest and the two capabilities that grant it: "pos-bridge"
// (the hosted POS page and local pages in the main window and the pop-ups) and "shell-pages"
// (our embedded pages in the main and settings windows).

#include <string_view>
#include <vector>

#include "config/builtin.hpp"
#include "framework/acl.hpp"

namespace tabro::framework {

// An allow and a deny permission for each of the twelve tb_* commands.
std::vector<Permission> app_permissions();

// `pos_domain` feeds the remote URL patterns; tests pass a loopback host of their own.
std::vector<Capability> app_capabilities(std::string_view pos_domain = config::pos_domain);

// The resolved access list the application context carries.
Acl app_acl(std::string_view pos_domain = config::pos_domain);

}  // namespace tabro::framework
