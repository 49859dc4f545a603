#pragma once
// The bridge's two command bodies, until the dispatcher and the companion status land.

#include <boost/asio/awaitable.hpp>

#include "framework/app.hpp"
#include "framework/invocation.hpp"

namespace tabro::bridge {
boost::asio::awaitable<void> tb_send(framework::App& app, framework::Invocation call);
}  // namespace tabro::bridge

namespace tabro::companion {
boost::asio::awaitable<void> tb_status(framework::App& app, framework::Invocation call);
}  // namespace tabro::companion
