#pragma once
// The small commands that run at once on the main thread: tb_activate, tb_start_url,
// tb_close_window and tb_open_external. Each decodes its arguments first (the framework's
// argument error), then applies its origin rule, then answers the call.

#include "framework/app.hpp"
#include "framework/invocation.hpp"

namespace tabro::lib {

// Switches one feature on ("keep-in-tray", "order-popups", "autostart") for a trusted page.
void tb_activate(framework::App& app, const framework::Invocation& call);

// The address the start page opens.
void tb_start_url(framework::App& app, const framework::Invocation& call);

// A pop-up page closes its own window; any other window is refused with "not a popup".
void tb_close_window(framework::App& app, const framework::Invocation& call);

// A trusted page opens a link with the system's default handler.
void tb_open_external(framework::App& app, const framework::Invocation& call);

}  // namespace tabro::lib
