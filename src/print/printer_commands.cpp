/*
 * Holds the bodies of the printer commands. It lists installed printers on the blocking pool,
 * scans the network and keeps the found addresses in app state, and checks tb_test_print's
 * arguments. text_argument gives every argument check the same error wording.
 */
#include "print/printer_commands.hpp"

#include <exception>

#include "print/printers_json.hpp"
#include "runtime/runtime.hpp"

namespace tabro::print {
namespace {

std::variant<std::string, CommandError> text_argument(
    const nlohmann::json& args, std::string_view command, const std::string& name)
{
    // For example, a missing "kind" gives: invalid argument "kind" of command tb_test_print:
    // missing required text.
    auto problem = [&](std::string_view what) {
        return CommandError{"invalid argument \"" + name + "\" of command " + std::string(command) + ": " +
                            std::string(what)};
    };
    if (!args.is_object()) return problem("the arguments are not an object");
    auto it = args.find(name);
    // A null value is treated as missing.
    if (it == args.end() || it->is_null()) return problem("missing required text");
    if (!it->is_string()) return problem("expected a text, found " + std::string(it->type_name()));
    return it->get<std::string>();
}

}  // namespace

boost::asio::awaitable<CommandResult> tb_list_printers(PrintServices& services, const nlohmann::json&)
{
    std::vector<SystemPrinter> printers;
    auto& spooler = services.spooler;
    auto listing = [&spooler] { return list_system_printers(spooler); };
    try {
        // The listing runs through runtime::run_blocking on services.blocking; an exception it
        // ends with is caught below.
        printers = co_await runtime::run_blocking(services.blocking, std::move(listing));
    } catch (const std::exception&) {
        // A listing that ended abnormally shows as no printers.
        printers.clear();
    }
    co_return printers_json(printers);
}

boost::asio::awaitable<CommandResult> tb_scan_network(
    PrintServices& services, const nlohmann::json&, ScanOptions options)
{
    auto results = co_await scan_network_printers(std::move(options));
    std::vector<std::string> ips;
    auto answer = nlohmann::ordered_json::array();
    for (const auto& result : results) {
        // Results without an IP are still answered but are not kept in scanned_ips.
        if (auto ip = scan_result_ip(result)) ips.push_back(std::move(*ip));
        answer.push_back(nlohmann::ordered_json(result));
    }
    *services.state.scanned_ips.lock() = std::move(ips);
    co_return answer;
}

std::variant<TestPrintArgs, CommandError> read_test_print_args(const nlohmann::json& args)
{
    constexpr std::string_view command = "tb_test_print";
    auto kind = text_argument(args, command, "kind");
    // kind is checked first, so when both arguments are bad, only kind's error is returned.
    if (auto* error = std::get_if<CommandError>(&kind)) return *error;
    auto target = text_argument(args, command, "target");
    if (auto* error = std::get_if<CommandError>(&target)) return *error;
    return TestPrintArgs{std::get<std::string>(std::move(kind)), std::get<std::string>(std::move(target))};
}

}  // namespace tabro::print
