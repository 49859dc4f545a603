/*
 * Sends rendered bytes to one printer under that printer's own async mutex, kept in the app state
 * by printer_key, so jobs for one printer go out one at a time. A failed attempt is logged and
 * tried once more after services.retry_pause. The outcome is then stored under result_key for the
 * companion status, except for an unsupported target, which gets neither a retry nor a record.
 */
#include "print/print_dispatch.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>

#include "print/cut_text.hpp"
#include "print/send_to_printer.hpp"
#include "runtime/log.hpp"

namespace asio = boost::asio;

namespace tabro::print {
namespace {

// Creates the key's mutex on first use; the map's guard is released on return, before anyone waits
// on the mutex.
std::shared_ptr<runtime::AsyncMutex> printer_lock(state::AppState& state, const std::string& key)
{
    auto locks = state.printer_locks.lock();
    auto& slot = (*locks)[key];
    if (!slot) slot = std::make_shared<runtime::AsyncMutex>();
    return slot;
}

void record_outcome(PrintServices& services, const PrinterTarget& target, const SendResult& outcome)
{
    PrinterResult record{
        .label = result_label(target),
        .error = outcome.ok ? std::string() : first_chars(outcome.error, printer_error_kept_chars),
        .kind = std::holds_alternative<NetworkPrinter>(target) ? "network" : "system",
    };
    record.ok = outcome.ok;
    auto key = result_key(target);
    auto printers = services.state.companion.printers.lock();
    record.at = services.clock();
    (*printers)[key] = std::move(record);
}

}  // namespace

asio::awaitable<SendResult> print_to_printer(
    PrintServices& services, const PrinterTarget& target, std::span<const std::uint8_t> bytes)
{
    const std::string key = printer_key(target);
    auto lock = printer_lock(services.state, key);
    // `held` lives to the end, so both attempts and the record run under the lock.
    auto held = co_await lock->lock();

    SendResult outcome = co_await send_to_printer(services, target, bytes);
    if (std::holds_alternative<UnsupportedPrinter>(target)) co_return outcome;

    if (!outcome.ok) {
        log::get(log::print)
            ->info("print to {} failed ({}), retrying", log::outside_text(key), log::outside_text(outcome.error));
        asio::steady_timer pause(co_await asio::this_coro::executor, services.retry_pause);
        co_await pause.async_wait(asio::use_awaitable);
        bool first_sent_nothing = outcome.nothing_sent;
        outcome = co_await send_to_printer(services, target, bytes);
        // nothing_sent stays true only if both attempts sent nothing; for example, if the first
        // sent nothing and the second sent something, it becomes false.
        if (!outcome.ok) outcome.nothing_sent = outcome.nothing_sent && first_sent_nothing;
    }
    // Stored while the printer's lock is held, so the next job finds this one's record.
    record_outcome(services, target, outcome);
    co_return outcome;
}

}  // namespace tabro::print
