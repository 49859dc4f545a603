#pragma once
// What printing reaches of the rest of the program: the application state, the run time, the
// system's spooler, the main window's page and the message dialogs.

#include <memory>

#include "framework/app.hpp"
#include "print/print_services.hpp"

namespace tabro::lib {

// Built once the application state and the run time are registered (throws std::logic_error
// before that). Uses a registered spooler when there is one, else the system's.
std::shared_ptr<print::PrintServices> make_print_services(framework::App& app);

}  // namespace tabro::lib
