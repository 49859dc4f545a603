#pragma once
// Exactly one delivery attempt of a byte stream to one printer: no lock, no retry, no record.

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <span>

#include "print/print_services.hpp"
#include "print/printer_target.hpp"
#include "print/send_result.hpp"

namespace tabro::print {

boost::asio::awaitable<SendResult> send_to_printer(
    PrintServices& services, const PrinterTarget& target, std::span<const std::uint8_t> bytes);

}  // namespace tabro::print
