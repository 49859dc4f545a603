#pragma once
// The one road from rendered bytes to a printer: the printer's own lock, one retry after a
// pause, and the printer's last-outcome record.

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <span>
#include <string>

#include "print/print_services.hpp"
#include "print/printer_target.hpp"
#include "print/send_result.hpp"

namespace tabro::print {

inline constexpr std::size_t printer_error_kept_chars = 120;

// Completes with the outcome of the last attempt, its error text whole. `nothing_sent` holds
// only when neither attempt can have delivered a byte.
boost::asio::awaitable<SendResult> print_to_printer(
    PrintServices& services, const PrinterTarget& target, std::span<const std::uint8_t> bytes);

}  // namespace tabro::print
