#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/print_spooler.hpp"
#include "support/loopback_printer.hpp"
#include "support/scoped_env.hpp"

namespace tabro::test {
namespace {

// A scheduler that accepts connections and never answers must not hold the printer list for
// good: the call gives up after the answer limit and the list reads as empty.
TEST(CupsSilentScheduler, TheListGivesUpInsteadOfWaitingForever)
{
    LoopbackPrinter silent({.mode = LoopbackPrinter::Mode::never_read});
    ScopedEnv server("CUPS_SERVER", silent.address());

    std::vector<platform::InstalledPrinter> listed{{.name = "not asked yet"}};
    // A thread of its own: libcups reads the server setting once per thread.
    std::thread caller([&] {
        auto spooler = platform::make_print_spooler(std::chrono::milliseconds(500));
        listed = spooler->installed_printers();
    });
    caller.join();

    EXPECT_TRUE(listed.empty());
}

}  // namespace
}  // namespace tabro::test
