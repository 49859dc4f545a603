#pragma once
// The commands that run as tasks on the async run time: the call moves into the task, which
// answers the page when it ends; nobody waits for it.

#include "framework/app.hpp"
#include "framework/invocation.hpp"

namespace tabro::lib {

void start_open_settings(framework::App& app, framework::Invocation call);
void start_list_printers(framework::App& app, framework::Invocation call);
void start_scan_network(framework::App& app, framework::Invocation call);
void start_test_print(framework::App& app, framework::Invocation call);
void start_status(framework::App& app, framework::Invocation call);
void start_send(framework::App& app, framework::Invocation call);

}  // namespace tabro::lib
