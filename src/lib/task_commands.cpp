#include "lib/task_commands.hpp"

#include <variant>

#include "bridge/dispatcher.hpp"
#include "companion/status.hpp"
#include "lib/services.hpp"
#include "print/print_services.hpp"
#include "print/printer_commands.hpp"
#include "runtime/runtime.hpp"
#include "ui/settings_window.hpp"

namespace tabro::lib {
namespace {

using boost::asio::awaitable;
using print::CommandError;
using print::CommandResult;
using PrinterBody = awaitable<CommandResult> (*)(print::PrintServices&, nlohmann::json);

void start(framework::App& app, awaitable<void> task, std::string name)
{
    runtime::spawn(service<runtime::Runtime>(app)->executor(), std::move(task), std::move(name));
}

// Plain coroutine functions with their parameters by value (no coroutine lambdas: g++ 12
// mishandles their captures).
awaitable<void> open_settings(framework::App& app, framework::Invocation call)
{
    ui::open_settings_window(app);
    call.resolve(nullptr);
    co_return;
}

awaitable<void> answer_printer_command(std::shared_ptr<print::PrintServices> services, framework::Invocation call,
                                       PrinterBody body)
{
    CommandResult result = co_await body(*services, call.args());
    if (auto* error = std::get_if<CommandError>(&result))
        call.reject(std::move(error->text));
    else
        call.resolve_ordered(std::get<nlohmann::ordered_json>(result));
}

// Coroutines themselves, so the arguments live as long as the body that reads them.
awaitable<CommandResult> list_printers(print::PrintServices& services, nlohmann::json args)
{
    co_return co_await print::tb_list_printers(services, args);
}

awaitable<CommandResult> scan_network(print::PrintServices& services, nlohmann::json args)
{
    co_return co_await print::tb_scan_network(services, args);
}

// The two texts are decoded here first, so a bad call gets the framework's argument error.
awaitable<void> test_print(std::shared_ptr<print::PrintServices> services, framework::Invocation call)
{
    if (!call.required<std::string>("kind") || !call.required<std::string>("target")) co_return;
    co_await answer_printer_command(std::move(services), std::move(call), print::tb_test_print);
}

}  // namespace

void start_open_settings(framework::App& app, framework::Invocation call)
{
    start(app, open_settings(app, std::move(call)), "tb_open_settings");
}

void start_list_printers(framework::App& app, framework::Invocation call)
{
    start(app, answer_printer_command(service<print::PrintServices>(app), std::move(call), list_printers),
          "tb_list_printers");
}

void start_scan_network(framework::App& app, framework::Invocation call)
{
    start(app, answer_printer_command(service<print::PrintServices>(app), std::move(call), scan_network),
          "tb_scan_network");
}

void start_test_print(framework::App& app, framework::Invocation call)
{
    start(app, test_print(service<print::PrintServices>(app), std::move(call)), "tb_test_print");
}

void start_status(framework::App& app, framework::Invocation call)
{
    start(app, companion::tb_status(app, std::move(call)), "tb_status");
}

// On the thread that sends to network printers: a receipt from the page then reaches its
// printer without waking another thread on the way.
void start_send(framework::App& app, framework::Invocation call)
{
    runtime::spawn(service<print::PrintServices>(app)->one_thread, bridge::tb_send(app, std::move(call)), "tb_send");
}

}  // namespace tabro::lib
