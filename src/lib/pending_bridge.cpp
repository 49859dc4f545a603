// Stand-ins for the bridge's command bodies: every call is refused until they land. This
// file goes when the dispatcher and the companion status arrive.

#include "lib/pending_bridge.hpp"

namespace tabro::bridge {

boost::asio::awaitable<void> tb_send(framework::App&, framework::Invocation call)
{
    call.reject("not available");
    co_return;
}

}  // namespace tabro::bridge

namespace tabro::companion {

boost::asio::awaitable<void> tb_status(framework::App&, framework::Invocation call)
{
    call.reject("not available");
    co_return;
}

}  // namespace tabro::companion
