/*
 * Runs a settings-page test print. It parses kind and target into a PrinterTarget, builds the page
 * bytes with the caller's builder from three identifying lines, and hands them to
 * print_to_printer. A port error returns before any page is built, and a failed print returns its
 * error text.
 */
#include "print/test_print.hpp"

#include "config/builtin.hpp"
#include "print/cut_text.hpp"
#include "print/print_dispatch.hpp"
#include "text/unicode_text.hpp"

namespace tabro::print {
namespace {

// Digits only, one leading "+", leading zeros allowed, at most 65535.
std::optional<std::uint16_t> strict_port(std::string_view text)
{
    // Example: "+08080" gives 8080, and "65536" fails when its last digit pushes the value past
    // 65535. A lone "+" or an empty text is no number.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::variant<PrinterTarget, std::string> test_print_target(std::string_view kind, std::string_view target)
{
    auto trimmed = text::trim_white_space(target);
    if (kind != "network") return PrinterTarget{SystemPrinterName{std::string(trimmed)}};
    auto colon = trimmed.rfind(':');
    if (colon == std::string_view::npos) return PrinterTarget{NetworkPrinter{std::string(trimmed), default_network_port}};
    auto port = strict_port(trimmed.substr(colon + 1));
    if (!port) return std::string(port_must_be_a_number);
    return PrinterTarget{NetworkPrinter{std::string(trimmed.substr(0, colon)), *port}};
}

std::vector<std::string> test_page_lines(std::string_view target, std::string_view machine_id)
{
    return {
        "Printer : " + std::string(text::trim_white_space(target)),
        "Computer : " + first_chars(machine_id, 12),
        "App : Tabro desktop " + std::string(config::version),
    };
}

boost::asio::awaitable<JobAnswer> test_print(
    PrintServices& services, std::string kind, std::string target, TestPageBuilder build_page)
{
    auto printer = test_print_target(kind, target);
    if (auto* error = std::get_if<std::string>(&printer)) co_return JobAnswer{false, *error};
    auto bytes = build_page(test_page_lines(target, services.state.machine_id));
    auto outcome = co_await print_to_printer(services, std::get<PrinterTarget>(printer), bytes);
    if (!outcome.ok) co_return JobAnswer{false, outcome.error};
    co_return JobAnswer{true, std::string(test_page_sent)};
}

}  // namespace tabro::print
