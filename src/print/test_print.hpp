#pragma once
// The test print of the settings page: a short page naming the printer, the computer and the
// application, printed like any job (the printer's lock, the retry and the record).

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "print/job_handler.hpp"
#include "print/print_services.hpp"
#include "print/printer_target.hpp"

namespace tabro::print {

inline constexpr std::string_view test_page_sent = "Test page sent";
inline constexpr std::string_view port_must_be_a_number = "Port must be a number";

// "network" (exactly) takes "host[:port]", split at the last colon; any other kind names a
// system printer. The error text when the port is no number from 0 to 65535.
std::variant<PrinterTarget, std::string> test_print_target(std::string_view kind, std::string_view target);

// The three identifying lines of the page.
std::vector<std::string> test_page_lines(std::string_view target, std::string_view machine_id);

using TestPageBuilder = std::function<std::vector<std::uint8_t>(const std::vector<std::string>& lines)>;

// "Test page sent", or the error text.
boost::asio::awaitable<JobAnswer> test_print(
    PrintServices& services, std::string kind, std::string target, TestPageBuilder build_page);

}  // namespace tabro::print
