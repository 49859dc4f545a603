#include "print/send_to_printer.hpp"

#include <exception>
#include <vector>

#include "print/system_printers.hpp"
#include "runtime/fatal.hpp"
#include "runtime/runtime.hpp"

namespace tabro::print {

boost::asio::awaitable<SendResult> send_to_printer(
    PrintServices& services, const PrinterTarget& target, std::span<const std::uint8_t> bytes)
{
    if (const auto* network = std::get_if<NetworkPrinter>(&target))
        co_return co_await send_network(*network, bytes, services.one_thread, services.blocking, services.network_limits);

    if (const auto* unsupported = std::get_if<UnsupportedPrinter>(&target))
        co_return SendResult::failure(
            "Printer type \"" + unsupported->printer_type + "\" is not supported in this app", true);

    // The blocking job owns its copies: it runs to its end even when nobody waits any more.
    auto& spooler = services.spooler;
    std::string name = std::get<SystemPrinterName>(target).name;
    std::vector<std::uint8_t> owned(bytes.begin(), bytes.end());
    // A named local, not a temporary inside the co_await: g++ 12 destroys such a temporary
    // twice when an exception leaves the expression.
    auto job = [&spooler, name = std::move(name), owned = std::move(owned)] {
        return spool_raw_job(spooler, name, owned);
    };
    try {
        co_return co_await runtime::run_blocking(services.blocking, std::move(job));
    } catch (...) {
        co_return SendResult::failure(
            "spooler job failed: " + runtime::describe(std::current_exception()), false);
    }
}

}  // namespace tabro::print
