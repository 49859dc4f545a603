#pragma once
// The application's one command handler: the twelve tb_* commands by exact name.

#include "framework/app.hpp"
#include "framework/invocation.hpp"

namespace tabro::lib {

// Six commands run at once on the calling (main) thread; the other six start a task on the
// run time's executor. Any other name is left to the framework (not handled).
framework::CommandHandler make_invoke_handler(framework::App& app);

}  // namespace tabro::lib
