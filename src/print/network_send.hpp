#pragma once
// One delivery attempt of a byte stream to a network printer over raw TCP.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "print/printer_target.hpp"
#include "print/send_result.hpp"

namespace tabro::print {

struct NetworkLimits {
    // Covers name resolution and every address tried.
    std::chrono::milliseconds connect{5000};
    // Starts once connected; covers writing every byte and the half-close.
    std::chrono::milliseconds write{15000};
};

// Connects (resolving a host name on the blocking pool), writes every byte, half-closes and
// closes once the printer has taken the stream, all of it on `one_thread`, an executor run by
// a single thread. What the printer sends is dropped unseen. The bytes are borrowed until it
// completes.
boost::asio::awaitable<SendResult> send_network(NetworkPrinter printer, std::span<const std::uint8_t> bytes,
                                                boost::asio::any_io_executor one_thread,
                                                boost::asio::thread_pool& blocking, NetworkLimits limits);

// "<system message> (os error N)" for an error of the operating system; the library's own
// message otherwise.
std::string error_text(const boost::system::error_code& ec);

}  // namespace tabro::print
