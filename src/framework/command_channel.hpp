#pragma once
// The native half of the command channel, without GTK: what happens to one call that a page's
// main frame sent. The backend stamps the call with the calling window's page; the origin is
// read from that page (never from the message). Order: ACL, arguments, handler.

#include <memory>
#include <string_view>

#include "framework/acl.hpp"
#include "framework/invocation.hpp"
#include "framework/page.hpp"

namespace tabro::framework {

// Main thread. `args_json` is the argument record as JSON text (empty: no arguments).
// `responder` receives exactly one Reply, possibly later and from another thread.
void dispatch_call(const Acl& acl, const CommandHandler& handler, std::shared_ptr<Page> page,
                   std::string_view command, std::string_view args_json, Responder responder);

}  // namespace tabro::framework
