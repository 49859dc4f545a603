/*
 * Dispatches a page command by exact name through two fixed tables. Inline commands get the call
 * by reference and answer it before returning, while task commands take ownership of the call. The
 * handler returns true when a name matched and false otherwise, which leaves the call to the
 * framework.
 */
#include "lib/command_handler.hpp"

#include <array>
#include <string_view>

#include "lib/page_commands.hpp"
#include "lib/settings_commands.hpp"
#include "lib/task_commands.hpp"

namespace tabro::lib {
namespace {

using Inline = void (*)(framework::App&, const framework::Invocation&);
using Task = void (*)(framework::App&, framework::Invocation);

struct InlineCommand {
    std::string_view name;
    Inline run;
};
struct TaskCommand {
    std::string_view name;
    Task start;
};

// No name appears twice across the two tables, so the order of the search never changes which
// entry runs.
constexpr std::array<InlineCommand, 6> inline_commands{{
    {"tb_activate", tb_activate},
    {"tb_start_url", tb_start_url},
    {"tb_close_window", tb_close_window},
    {"tb_settings_get", tb_settings_get},
    {"tb_settings_set", tb_settings_set},
    {"tb_open_external", tb_open_external},
}};

constexpr std::array<TaskCommand, 6> task_commands{{
    {"tb_open_settings", start_open_settings},
    {"tb_list_printers", start_list_printers},
    {"tb_scan_network", start_scan_network},
    {"tb_test_print", start_test_print},
    {"tb_status", start_status},
    {"tb_send", start_send},
}};

}  // namespace

framework::CommandHandler make_invoke_handler(framework::App& app)
{
    return [&app](framework::Invocation call) {
        const std::string_view name = call.command();
        for (const auto& command : inline_commands) {
            if (command.name != name) continue;
            command.run(app, call);
            return true;
        }
        for (const auto& command : task_commands) {
            if (command.name != name) continue;
            // The call is moved out here; this is its last use in the handler.
            command.start(app, std::move(call));
            return true;
        }
        return false;
    };
}

}  // namespace tabro::lib
