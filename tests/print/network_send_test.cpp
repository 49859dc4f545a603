#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "support/loopback_printer.hpp"
#include "print/network_send.hpp"
#include "print_harness.hpp"

namespace tabro::test {
namespace {

using namespace std::chrono_literals;
using print::NetworkLimits;
using print::NetworkPrinter;
using print::SendResult;

std::vector<std::uint8_t> every_byte_value(std::size_t repeats)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t r = 0; r < repeats; ++r)
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<std::uint8_t>(b));
    return bytes;
}

class NetworkSend : public ::testing::Test {
protected:
    SendResult send(NetworkPrinter printer, const std::vector<std::uint8_t>& bytes, NetworkLimits limits = {})
    {
        return harness.run(print::send_network(std::move(printer), bytes, harness.runtime.one_thread(),
                                                harness.runtime.blocking_pool(), limits));
    }
    PrintHarness harness;
};

TEST_F(NetworkSend, DeliversEveryByteExactlyAndHalfCloses)
{
    LoopbackPrinter printer;
    for (auto bytes : {every_byte_value(4096), std::vector<std::uint8_t>{}}) {
        auto before = printer.jobs().size();
        auto result = send({"127.0.0.1", printer.port()}, bytes);
        ASSERT_TRUE(result.ok) << result.error;
        // The printer sees the end of the stream only through the half-close.
        ASSERT_TRUE(printer.wait_for_jobs(before + 1));
        EXPECT_EQ(printer.jobs().back(), bytes);
    }
}

TEST_F(NetworkSend, ResolvesAHostNameAndTriesItsAddressesInTurn)
{
    LoopbackPrinter printer;
    auto bytes = every_byte_value(2);
    // "localhost" may give ::1 first, where nothing listens; the next address is tried.
    auto result = send({"localhost", printer.port()}, bytes);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_TRUE(printer.wait_for_jobs(1));
    EXPECT_EQ(printer.jobs()[0], bytes);
}

TEST_F(NetworkSend, FailuresBeforeAnyByteIsSent)
{
    auto port = refused_port();
    auto refused = send({"127.0.0.1", port}, every_byte_value(1));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error,
              "Could not connect to 127.0.0.1:" + std::to_string(port) + ": Connection refused (os error 111)");
    EXPECT_TRUE(refused.nothing_sent);

    auto missing = send({"", 9100}, every_byte_value(1));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "Printer IP address is missing");
    EXPECT_TRUE(missing.nothing_sent);
}

// A listener on 127.0.0.1 whose queue is full: the system drops further connection requests
// without a word until `empty_queue` makes room.
class FullListener {
public:
    FullListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 0);
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        for (int i = 0; i < 3; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers_.push_back(fd);
        }
        std::this_thread::sleep_for(100ms);
    }
    ~FullListener()
    {
        empty_queue();
        ::close(fd_);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    int fd() const { return fd_; }
    std::uint16_t port() const { return port_; }
    // Ends the connections that fill the queue; they are taken off it as they are accepted.
    void empty_queue()
    {
        for (int fd : fillers_) ::close(fd);
        fillers_.clear();
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::vector<int> fillers_;
};

TEST_F(NetworkSend, APrinterThatNeverAnswersTheConnectTimesOut)
{
    FullListener listener;
    auto started = std::chrono::steady_clock::now();
    auto result = send({"127.0.0.1", listener.port()}, every_byte_value(1), {.connect = 300ms, .write = 15s});
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result.error, "No answer from 127.0.0.1:" + std::to_string(listener.port()));
    EXPECT_TRUE(result.nothing_sent);
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 5s);
}

TEST_F(NetworkSend, APrinterThatAnswersTheConnectLateStillGetsTheWholeReceipt)
{
    // The first connection request goes unanswered, so the send has to wait for the system's
    // repeated request, about a second later. Meanwhile the queue is emptied; every connection
    // is then read to its end and the first one that carried bytes is the receipt.
    FullListener listener;
    std::vector<std::uint8_t> received;
    std::thread printer([&] {
        std::this_thread::sleep_for(300ms);
        listener.empty_queue();
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (received.empty() && std::chrono::steady_clock::now() < until) {
            pollfd waiting{.fd = listener.fd(), .events = POLLIN, .revents = 0};
            if (::poll(&waiting, 1, 100) != 1) continue;
            int c = ::accept(listener.fd(), nullptr, nullptr);
            if (c < 0) continue;
            std::uint8_t buffer[4096];
            for (ssize_t got; (got = ::recv(c, buffer, sizeof buffer, 0)) > 0;)
                received.insert(received.end(), buffer, buffer + got);
            ::close(c);
        }
    });

    const auto bytes = every_byte_value(16);
    auto result = send({"127.0.0.1", listener.port()}, bytes, {.connect = 5s, .write = 5s});
    printer.join();
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(received, bytes);
}

TEST_F(NetworkSend, APrinterThatStopsReadingIsReportedAsStoppedResponding)
{
    LoopbackPrinter printer({.mode = LoopbackPrinter::Mode::never_read});
    std::vector<std::uint8_t> bytes(32 << 20, 0x41);
    auto result = send({"127.0.0.1", printer.port()}, bytes, {.connect = 5s, .write = 300ms});
    EXPECT_EQ(result.error, "Printer 127.0.0.1:" + std::to_string(printer.port()) + " stopped responding");
    // Part of the receipt may already be on the printer.
    EXPECT_FALSE(result.nothing_sent);
}

TEST_F(NetworkSend, APrinterThatResetsTheConnectionFailsTheSendAndNothingElse)
{
    // Writing into a reset connection must give an error text, never a signal that ends the
    // process.
    LoopbackPrinter printer({.mode = LoopbackPrinter::Mode::reset});
    std::vector<std::uint8_t> bytes(16 << 20, 0x42);
    auto result = send({"127.0.0.1", printer.port()}, bytes);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.starts_with("Sending to 127.0.0.1:" + std::to_string(printer.port()) + " failed: "))
        << result.error;
    EXPECT_TRUE(result.error.ends_with(")")) << result.error;
    EXPECT_FALSE(result.nothing_sent);
}


TEST_F(NetworkSend, StatusBytesFromTheBusyPrinterDoNotCutTheReceiptShort)
{
    // A printer that reports its status as soon as it is connected to, and takes its time
    // before reading: closing with its status unread must not reset the connection and throw
    // away the part of the receipt still on its way.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    // A small receive buffer, as a printer has: most of the receipt waits on our side.
    int small = 4096;
    ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t n = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);

    std::size_t received = 0;
    bool reset = false;
    std::thread printer([&] {
        int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        const std::uint8_t status[4] = {0x14, 0x00, 0x00, 0x0f};
        ::send(fd, status, sizeof status, MSG_NOSIGNAL);
        std::this_thread::sleep_for(200ms);
        // It takes the stream at its own pace, as fast as it prints.
        std::vector<std::uint8_t> chunk(2048);
        for (;;) {
            auto got = ::recv(fd, chunk.data(), chunk.size(), 0);
            if (got < 0) reset = true;
            if (got <= 0) break;
            received += static_cast<std::size_t>(got);
            std::this_thread::sleep_for(1ms);
        }
        ::close(fd);
    });

    std::vector<std::uint8_t> bytes(256 << 10, 0x43);
    auto result = send({"127.0.0.1", ntohs(a.sin_port)}, bytes);
    printer.join();
    ::close(listener);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(reset);
    EXPECT_EQ(received, bytes.size());
}

}  // namespace
}  // namespace tabro::test
