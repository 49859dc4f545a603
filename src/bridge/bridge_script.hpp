#pragma once
// The script injected into the main frame of the main window and of every order pop-up
// window. Its JavaScript lives in bridge.js beside this file and is compiled in at build time.

#include <string>
#include <string_view>

namespace tabro::bridge {

// bridge.js with the built-in values filled in (pos_domain, the shell word); the development
// flag and version placeholders are still in it.
const std::string& bridge_script_template();

// The script to inject: the development flag off and the version as a JSON string literal
// (the empty literal when the version is not valid UTF-8).
std::string render_bridge_script(std::string_view version);

}  // namespace tabro::bridge
