#pragma once
// The page's legacy channels behind the command tb_send: each channel's action, and its
// answer delivered to the calling page on the channel's reply channel before the command
// itself settles. The command only fails for a caller it will not serve or an argument it
// cannot act on; every other outcome travels on the reply channel.

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/dispatcher_services.hpp"
#include "framework/app.hpp"
#include "framework/invocation.hpp"
#include "framework/page.hpp"

namespace tabro::bridge {

// The rejection when the calling page's current address cannot be read (the window closed,
// or the main thread did not answer in time).
inline constexpr std::string_view caller_address_unreadable = "the calling page's address could not be read";

// Nothing: the command resolves with null. A text: the command is rejected with it.
using DispatchOutcome = std::optional<std::string>;

// Checks the caller, runs the channel's action and emits its reply to the calling page.
boost::asio::awaitable<DispatchOutcome> dispatch_bridge_message(
    DispatcherServices& services, std::shared_ptr<framework::Page> page, std::string channel, nlohmann::json arg);

// The information dialog of "update-system"; returns without waiting for the user.
void show_updates_info(DispatcherServices& services);

// The command: "channel" (required text) and "arg" (any value, null when absent).
boost::asio::awaitable<void> tb_send(framework::App& app, framework::Invocation call);

}  // namespace tabro::bridge
