#pragma once
// A stand-in for a network printer: a TCP listener on a loopback address that keeps what each
// connection delivered. One thread polls the listener and every connection; within each round
// it reads before it accepts, so "an earlier connection was still open when a later one was
// accepted" is seen reliably (the first one's end reaches the kernel before the next connect).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tabro::test {

class LoopbackPrinter {
public:
    enum class Mode {
        read_all,    // reads every connection to its end
        never_read,  // accepts, then never reads: a printer that stopped responding
        reset,       // reads the first 64 KiB, then resets the connection
    };

    struct Options {
        std::string ip = "127.0.0.1";
        std::uint16_t port = 0;  // 0: a free port
        Mode mode = Mode::read_all;
        bool listening = true;  // false: bound only, so connects are refused until start()
    };

    LoopbackPrinter() : LoopbackPrinter(Options{}) {}
    explicit LoopbackPrinter(Options options);
    ~LoopbackPrinter();
    LoopbackPrinter(const LoopbackPrinter&) = delete;
    LoopbackPrinter& operator=(const LoopbackPrinter&) = delete;

    std::uint16_t port() const { return port_; }
    std::string address() const { return ip_ + ":" + std::to_string(port_); }

    // Starts accepting (a printer that is switched on).
    void start();

    // The bytes of every connection that has ended, in the order they were accepted.
    std::vector<std::vector<std::uint8_t>> jobs() const;
    std::size_t accepted() const;
    // True once `count` connections have ended; false after the time limit.
    bool wait_for_jobs(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // A connection was accepted while an earlier one was still open.
    bool overlapped() const { return overlapped_; }

private:
    struct Connection {
        int fd = -1;
        bool ended = false;
        std::vector<std::uint8_t> bytes;
    };
    void loop();

    std::string ip_;
    std::uint16_t port_ = 0;
    Mode mode_;
    int listener_ = -1;
    std::atomic<bool> listening_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> overlapped_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Connection> connections_;
    std::thread thread_;
};

// A port on 127.0.0.1 that was free a moment ago, for a service the test starts itself.
std::uint16_t free_port();

// A port on 127.0.0.1 with nothing listening: connects are refused at once.
std::uint16_t refused_port();

}  // namespace tabro::test
