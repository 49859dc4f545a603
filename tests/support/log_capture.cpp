/*
 * Routes the program's log into a temp folder for the life of one test and reads it back. The
 * constructor installs file-only logging, the destructor uninstalls it, and every reader flushes
 * before reading Tabro.log.
 */
#include "support/log_capture.hpp"

#include <filesystem>
#include <sstream>

#include "runtime/log.hpp"

namespace tabro::test {

LogCapture::LogCapture()
{
    log::install({.to_stdout = false, .folder = folder_.path()});
}

LogCapture::~LogCapture()
{
    log::uninstall();
}

std::string LogCapture::text() const
{
    log::flush();
    const auto file = folder_ / "Tabro.log";
    // Before anything is logged the file may not exist, and that counts as empty text.
    if (!std::filesystem::exists(file)) return {};
    return read_file(file);
}

std::vector<std::string> LogCapture::lines() const
{
    std::vector<std::string> out;
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> LogCapture::lines_ending(const std::string& message) const
{
    std::vector<std::string> out;
    for (auto& line : lines())
        if (line.ends_with("] " + message)) out.push_back(line);
    return out;
}

}  // namespace tabro::test
