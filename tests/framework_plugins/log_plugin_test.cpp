/*
 * Tests how the log plugin chooses its folder and what it writes. log_folder prefers
 * XDG_STATE_HOME and otherwise falls back to HOME/.local/state, both followed by the identifier
 * and "logs". install_log_plugin creates that folder, even through missing parents, and returns
 * it. Log lines then go to a file named after the product.
 */
#include "framework/log_plugin.hpp"
#include "runtime/log.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace tabro::framework {
namespace {

using test::ScopedEnv;
using test::TempFolder;

TEST(LogPluginTest, FolderFromXdgStateHomeElseHome)
{
    TempFolder folder;
    {
        // ScopedEnv sets the variable for the block only and restores it afterwards, so the two
        // blocks do not affect each other.
        ScopedEnv state("XDG_STATE_HOME", (folder / "state").string());
        EXPECT_EQ(log_folder("com.tabro.test"), folder / "state" / "com.tabro.test" / "logs");
    }
    {
        // nullopt unsets the variable, which forces the HOME fallback.
        ScopedEnv state("XDG_STATE_HOME", std::nullopt);
        ScopedEnv home("HOME", folder.path().string());
        EXPECT_EQ(log_folder("com.tabro.test"), folder / ".local" / "state" / "com.tabro.test" / "logs");
    }
}

TEST(LogPluginTest, CreatesTheFolderAndWritesTheProductLogFile)
{
    TempFolder folder;
    // Neither "missing" nor anything below it exists yet, so installing must create every level.
    ScopedEnv state("XDG_STATE_HOME", (folder / "missing" / "state").string());
    auto installed = install_log_plugin("com.tabro.test", "Tabro");
    ASSERT_EQ(installed, folder / "missing" / "state" / "com.tabro.test" / "logs");

    log::get(log::lib)->info("Tabro desktop 3.1.1 starting");
    // This debug line must not reach the file: the regex below matches the whole file, and it
    // allows only the info line.
    log::get(log::ui)->debug("never written");
    // Flushing and uninstalling before reading make sure the buffered line is on disk.
    log::flush();
    log::uninstall();

    std::ifstream in(*installed / "Tabro.log");
    std::stringstream text;
    text << in.rdbuf();
    // regex_match needs the entire file to match: date and time brackets, the logger name
    // tabro_desktop_lib for log::lib, the level, the message and one newline.
    EXPECT_TRUE(std::regex_match(
        text.str(), std::regex(R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[tabro_desktop_lib\]\[INFO\] Tabro desktop 3\.1\.1 starting\n)")))
        << text.str();
}

}  // namespace
}  // namespace tabro::framework
