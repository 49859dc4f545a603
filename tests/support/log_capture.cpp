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

std::vector<std::string> LogCapture::lines() const
{
    log::flush();
    std::vector<std::string> out;
    const auto file = folder_ / "Tabro.log";
    if (!std::filesystem::exists(file)) return out;
    std::istringstream in(read_file(file));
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
