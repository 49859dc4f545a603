#pragma once
// What the printing tests share: a run time, the application state, the print services with
// hooks that record what they were asked, and a way to wait for a task's answer.

#include <boost/asio/co_spawn.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "state/app_state.hpp"
#include "platform/print_spooler.hpp"
#include "print/print_services.hpp"
#include "runtime/runtime.hpp"

namespace tabro::test {

// A spooler with no printers; network tests never reach it.
class NoSpooler final : public platform::PrintSpooler {
public:
    std::vector<platform::InstalledPrinter> installed_printers() override { return {}; }
    std::optional<platform::SpoolFailure> print_raw(const std::string&, const std::string&,
                                                    std::span<const std::uint8_t>) override
    {
        return platform::SpoolFailure{platform::SpoolStep::open_printer, "no spooler"};
    }
};

// A spooler that answers from a script: its printers, and the outcome of each RAW job in turn
// (success once the script is used up). It keeps what each job was given.
class ScriptedSpooler final : public platform::PrintSpooler {
public:
    std::vector<platform::InstalledPrinter> installed_printers() override
    {
        std::lock_guard g(mutex);
        return printers;
    }
    std::optional<platform::SpoolFailure> print_raw(const std::string& printer, const std::string& document,
                                                    std::span<const std::uint8_t> bytes) override
    {
        std::lock_guard g(mutex);
        jobs.push_back({printer, document, {bytes.begin(), bytes.end()}});
        if (outcomes.empty()) return std::nullopt;
        auto next = outcomes.front();
        outcomes.erase(outcomes.begin());
        return next;
    }
    struct Job {
        std::string printer, document;
        std::vector<std::uint8_t> bytes;
    };
    std::mutex mutex;
    std::vector<platform::InstalledPrinter> printers;
    std::vector<std::optional<platform::SpoolFailure>> outcomes;
    std::vector<Job> jobs;
};

struct Dialog {
    std::string kind, title, text, detail;
};

struct Telemetry {
    std::string kind, message;
    std::optional<std::pair<std::string, std::string>> tag;
};

// Everything the hooks were asked, guarded because jobs run on several workers.
struct Recorded {
    std::mutex mutex;
    std::vector<std::pair<std::string, nlohmann::json>> emitted;
    std::vector<nlohmann::json> remote_logs;
    std::vector<Telemetry> telemetry;
    std::vector<Dialog> dialogs;
};

class PrintHarness {
public:
    explicit PrintHarness(platform::PrintSpooler* spooler = nullptr)
        : state(config::Settings{}, std::string(64, 'a'), nullptr),
          services{.state = state,
                   .executor = runtime.executor(),
                   .one_thread = runtime.one_thread(),
                   .blocking = runtime.blocking_pool(),
                   .spooler = spooler ? *spooler : no_spooler}
    {
        services.emit_to_main = [this](const std::string& channel, const nlohmann::json& payload) {
            std::lock_guard g(recorded.mutex);
            recorded.emitted.emplace_back(channel, payload);
        };
        services.post_remote_log = [this](nlohmann::json record) {
            std::lock_guard g(recorded.mutex);
            recorded.remote_logs.push_back(std::move(record));
        };
        services.record_telemetry_event = [this](std::string kind, std::string message,
                                                 std::optional<std::pair<std::string, std::string>> tag) {
            std::lock_guard g(recorded.mutex);
            recorded.telemetry.push_back({std::move(kind), std::move(message), std::move(tag)});
        };
        services.show_message_dialog = [this](std::string kind, std::string title, std::string text,
                                              std::string detail) {
            std::lock_guard g(recorded.mutex);
            recorded.dialogs.push_back({std::move(kind), std::move(title), std::move(text), std::move(detail)});
        };
        services.retry_pause = std::chrono::milliseconds(20);
    }

    // Tasks still running must not outlive the state they use.
    ~PrintHarness() { runtime.stop(); }

    // Starts the task on the run time and waits for its answer.
    template <typename T>
    std::future<T> start(boost::asio::awaitable<T> task)
    {
        auto promise = std::make_shared<std::promise<T>>();
        auto future = promise->get_future();
        boost::asio::co_spawn(runtime.executor(), std::move(task), [promise](std::exception_ptr error, T value) {
            if (error)
                promise->set_exception(error);
            else
                promise->set_value(std::move(value));
        });
        return future;
    }

    template <typename T>
    T run(boost::asio::awaitable<T> task, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        auto future = start(std::move(task));
        if (future.wait_for(limit) != std::future_status::ready) throw std::runtime_error("task did not finish");
        return future.get();
    }

    NoSpooler no_spooler;
    runtime::Runtime runtime{3, 4};
    state::AppState state;
    print::PrintServices services;
    Recorded recorded;
};

}  // namespace tabro::test
