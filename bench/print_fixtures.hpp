#pragma once
// Stand-ins for the printing benchmarks: a network printer on loopback and an empty spooler.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/settings.hpp"
#include "platform/print_spooler.hpp"
#include "print/print_services.hpp"
#include "runtime/runtime.hpp"
#include "state/app_state.hpp"

namespace tabro::bench {

// A listener on 127.0.0.1 that reads each connection to its end, one after the other, and
// counts the jobs it has read whole.
class SinkPrinter {
public:
    SinkPrinter()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 128);
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~SinkPrinter()
    {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    SinkPrinter(const SinkPrinter&) = delete;
    SinkPrinter& operator=(const SinkPrinter&) = delete;

    std::uint16_t port() const { return port_; }
    std::size_t finished() const
    {
        std::lock_guard g(mutex_);
        return finished_;
    }
    // Returns once more than `count` jobs have been read whole.
    void wait_beyond(std::size_t count) const
    {
        std::unique_lock g(mutex_);
        changed_.wait(g, [&] { return finished_ > count; });
    }

private:
    void serve()
    {
        char buffer[65536];
        for (;;) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0 || stop_) {
                if (c >= 0) ::close(c);
                return;
            }
            while (::recv(c, buffer, sizeof buffer, 0) > 0) {
            }
            ::close(c);
            std::lock_guard g(mutex_);
            ++finished_;
            changed_.notify_all();
        }
    }

    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::size_t finished_ = 0;
    std::thread thread_;
};

// No printers; every RAW job succeeds. The network benchmarks never reach it.
class NoSpooler final : public platform::PrintSpooler {
public:
    std::vector<platform::InstalledPrinter> installed_printers() override { return {}; }
    std::optional<platform::SpoolFailure> print_raw(const std::string&, const std::string&,
                                                    std::span<const std::uint8_t>) override
    {
        return std::nullopt;
    }
};

// The print side of the program as the benchmarks run it: a small run time, no spooler, a
// fresh application state and the print services over them.
struct PrintSetup {
    runtime::Runtime rt{2, 2};
    NoSpooler spooler;
    state::AppState app_state{config::Settings{}, std::string(64, 'a'), nullptr};
    print::PrintServices print{.state = app_state,
                               .executor = rt.executor(),
                               .one_thread = rt.one_thread(),
                               .blocking = rt.blocking_pool(),
                               .spooler = spooler};
};

// A receipt of `lines` text lines and a cut for a network printer on 127.0.0.1. No print id:
// every job prints, none is taken for a repeat.
inline nlohmann::json receipt_job(std::uint16_t port, int lines)
{
    nlohmann::json data = nlohmann::json::array();
    for (int i = 0; i < lines; ++i)
        data.push_back({{"type", "text"}, {"value", "1 x Flat white ............ 3.20 line " + std::to_string(i)}});
    data.push_back({{"type", "cut"}});
    return {{"printerType", "network"}, {"option", {{"host", "127.0.0.1"}, {"port", port}}}, {"data", data}};
}

// The value below which a share `p` of the values lie.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

}  // namespace tabro::bench
