/*
 * Tests the network scan: a scan finds listeners on loopback addresses, answers them in numeric
 * order, stores their addresses in the state and sends them no bytes, and a scan that finds
 * nothing or has no usable local address empties the stored list. Further tests check which
 * address ranges count as local, how the local address is learned from a probe peer, and how an IP
 * is read from a scan result.
 */
#include <gtest/gtest.h>

#include "print/printer_commands.hpp"
#include "support/loopback_printer.hpp"
#include "print/network_scan.hpp"
#include "print_harness.hpp"

namespace tabro::test {
namespace {

print::ScanOptions loopback_scan()
{
    return {.route_probe_peer = "127.0.0.1:80"};
}

TEST(NetworkScan, FindsThePrintersOfTheLocalNetworkInNumericOrder)
{
    PrintHarness harness;
    // One free port on all three addresses rather than 9100, which another test run on this
    // machine may hold.
    std::vector<std::unique_ptr<LoopbackPrinter>> printers;
    printers.push_back(std::make_unique<LoopbackPrinter>(LoopbackPrinter::Options{.ip = "127.0.0.100"}));
    // The first printer picks a free port; the other two bind the same port on their own
    // addresses, and options.port limits the scan to it.
    const std::uint16_t port = printers[0]->port();
    for (auto ip : {"127.0.0.9", "127.0.0.20"})
        printers.push_back(std::make_unique<LoopbackPrinter>(LoopbackPrinter::Options{.ip = ip, .port = port}));
    auto options = loopback_scan();
    options.port = port;
    *harness.state.scanned_ips.lock() = {"stale"};

    // Index 0 of the answer holds the JSON array of what was found.
    auto answer = harness.run(print::tb_scan_network(harness.services, nlohmann::json::object(), options));
    ASSERT_EQ(answer.index(), 0u);
    const auto found = [port](const char* ip) {
        return nlohmann::json{{"banner", ""}, {"ip", ip}, {"port", port}, {"status", "open"}};
    };
    EXPECT_EQ(std::get<0>(answer), nlohmann::json::array({found("127.0.0.9"), found("127.0.0.20"), found("127.0.0.100")}));
    EXPECT_EQ(*harness.state.scanned_ips.lock(), (std::vector<std::string>{"127.0.0.9", "127.0.0.20", "127.0.0.100"}));

    // Nothing is sent to a probed printer.
    for (auto& p : printers) {
        // The probe's connection counts as one job on each printer, and that job carries no bytes.
        ASSERT_TRUE(p->wait_for_jobs(1));
        EXPECT_TRUE(p->jobs()[0].empty());
    }

    // A later scan that finds nothing empties the stored list.
    printers.clear();
    answer = harness.run(print::tb_scan_network(harness.services, nlohmann::json::object(), options));
    EXPECT_EQ(std::get<0>(answer).dump(), "[]");
    EXPECT_TRUE(harness.state.scanned_ips.lock()->empty());
}

TEST(NetworkScan, WithoutAUsableLocalAddressTheAnswerIsEmpty)
{
    PrintHarness harness;
    // Each peer is unusable: an IPv6 address, text that is no address, no port, port 99999 out of
    // range, and a host name.
    for (auto peer : {"[::1]:80", "not an address", "127.0.0.1", "127.0.0.1:99999", "localhost:80"}) {
        *harness.state.scanned_ips.lock() = {"stale"};
        auto answer = harness.run(print::tb_scan_network(harness.services, nullptr, {.route_probe_peer = peer}));
        EXPECT_EQ(std::get<0>(answer).dump(), "[]") << peer;
        EXPECT_TRUE(harness.state.scanned_ips.lock()->empty()) << peer;
    }
}

TEST(NetworkScan, OnlyLocalNetworksAreScanned)
{
    struct Case {
        print::Ipv4 address;
        bool scanned;
    };
    // The scannable ranges are 10/8, 172.16–172.31, 192.168, 169.254 and 127; 172.15, 172.32 and
    // 100.64 lie just outside.
    for (auto [address, scanned] : std::vector<Case>{
             {{10, 1, 2, 3}, true},       {{172, 16, 0, 1}, true},   {{172, 31, 255, 1}, true},
             {{172, 32, 0, 1}, false},    {{172, 15, 0, 1}, false},  {{192, 168, 1, 37}, true},
             {{192, 169, 1, 1}, false},   {{169, 254, 3, 4}, true},  {{127, 0, 0, 1}, true},
             {{8, 8, 8, 8}, false},       {{100, 64, 0, 1}, false},  {{11, 0, 0, 1}, false},
         })
        EXPECT_EQ(print::is_scannable_local_address(address), scanned)
            << int(address[0]) << "." << int(address[1]) << "." << int(address[2]) << "." << int(address[3]);
}

TEST(NetworkScan, LearnsTheLocalAddressWithoutSendingAnything)
{
    auto local = print::local_ipv4_address("127.0.0.1:80");
    ASSERT_TRUE(local);
    EXPECT_EQ(*local, (print::Ipv4{127, 0, 0, 1}));
}

TEST(ScanResultIp, ReadsATextIpOfAnObjectOnly)
{
    // Only an object whose "ip" is a string yields an IP; a number, a missing key, a bare string
    // and an array all yield nothing.
    EXPECT_EQ(print::scan_result_ip({{"ip", "10.0.0.7"}, {"port", 9100}}), "10.0.0.7");
    for (const auto& value : {nlohmann::json{{"ip", 7}}, nlohmann::json::object(), nlohmann::json("10.0.0.7"),
                              nlohmann::json::array({"10.0.0.7"})})
        EXPECT_FALSE(print::scan_result_ip(value)) << value.dump();
}

}  // namespace
}  // namespace tabro::test
