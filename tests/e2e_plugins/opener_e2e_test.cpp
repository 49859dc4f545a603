/*
 * End-to-end checks of the GIO-based opener in the test desktop session. One test registers a
 * recording script as the default handler for the "whatsapp" scheme. It then checks that an
 * address full of shell metacharacters arrives as exactly one unchanged argument and that no
 * command inside it runs. The other test checks that a scheme with no handler yields a non-empty
 * error.
 */
#include "e2e_plugins/desktop_session.hpp"
#include "framework/gtk/gio_opener.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tabro::framework::gtk {
namespace {

using test::DesktopSession;

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The session's default handler for "whatsapp" is a script that records its arguments.
TEST(OpenerE2E, AddressReachesTheDefaultHandlerAsOneArgumentWithoutAShell)
{
    const auto root = DesktopSession::root();
    const auto handled = root / "handled.txt";
    const auto script = root / "handler.sh";
    // The script writes the argument count and then each argument to a .part file and renames it
    // afterwards, so the poll below never reads a half-written file.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << handled.string() << ".part'\nmv '"
                          << handled.string() << ".part' '" << handled.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(root / "data" / "applications");
    std::ofstream(root / "data" / "applications" / "tabro-test-handler.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/whatsapp;\n";
    std::ofstream(root / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/whatsapp=tabro-test-handler.desktop\n";

    GioOpener opener;
    const std::string address = "whatsapp://send?text=a;touch%20pwned$(touch%20pwned2)'&b=%60id%60";
    ASSERT_EQ(open_external_link(opener, address), std::nullopt);
    // Polls at most 200 times 25 ms, that is 5 s.
    for (int i = 0; i < 200 && !std::filesystem::exists(handled); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // The leading "1" is the argument count.
    EXPECT_EQ(read_file(handled), "1\n" + address + "\n");
    // Either file would mean a shell ran part of the address.
    EXPECT_FALSE(std::filesystem::exists(root / "pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned2"));
}

TEST(OpenerE2E, SchemeWithoutAHandlerGivesTheOpenerText)
{
    GioOpener opener;
    auto error = open_external_link(opener, "tel:+49301234567");
    ASSERT_TRUE(error);
    EXPECT_NE(*error, "");
    // The error must be the opener's own text, not the generic "unsupported link".
    EXPECT_NE(*error, "unsupported link");
}

}  // namespace
}  // namespace tabro::framework::gtk
