#pragma once
// The bodies of the printer commands of the pages: tb_list_printers, tb_scan_network and
// tb_test_print. Each takes the call's argument object and answers a JSON value or an error
// text; the command handler starts each as a task of its own.

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "print/network_scan.hpp"
#include "print/print_services.hpp"

namespace tabro::print {

struct CommandError {
    std::string text;
};

// The answer (written in this order) or the rejection text.
using CommandResult = std::variant<nlohmann::ordered_json, CommandError>;

struct TestPrintArgs {
    std::string kind;
    std::string target;
};

// The installed printers; the empty array when they cannot be listed. Never rejected.
boost::asio::awaitable<CommandResult> tb_list_printers(PrintServices& services, const nlohmann::json& args);

// Scans the local network, leaves the found addresses in scanned_ips and answers the
// results. Never rejected.
boost::asio::awaitable<CommandResult> tb_scan_network(
    PrintServices& services, const nlohmann::json& args, ScanOptions options = {});

// "kind" and "target", both required texts.
std::variant<TestPrintArgs, CommandError> read_test_print_args(const nlohmann::json& args);

// Prints the test page: "Test page sent", or rejected with the error text.
boost::asio::awaitable<CommandResult> tb_test_print(PrintServices& services, nlohmann::json args);

}  // namespace tabro::print
