/*
 * Points the log at a fresh temporary folder while one object lives, and reads the log file
 * written there back as text. Construction installs the log, and destruction uninstalls it and
 * then deletes the folder.
 */
#pragma once
// Sends the log to a file of a fresh temporary folder for one test and reads it back.

#include "runtime/log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace escpos_test {

class LogCapture {
public:
    // The process id and a per-process counter name the folder, e.g. escpos-log-4242-0 then
    // escpos-log-4242-1. Any folder left over under that name is removed before the log is
    // installed.
    LogCapture()
        : folder_(std::filesystem::temp_directory_path()
                  / ("escpos-log-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++)))
    {
        std::filesystem::remove_all(folder_);
        tabro::log::install({.to_stdout = false, .folder = folder_});
    }
    ~LogCapture()
    {
        tabro::log::uninstall();
        std::filesystem::remove_all(folder_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const
    {
        tabro::log::flush();
        std::ifstream in(folder_ / "Tabro.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    static int& counter()
    {
        static int n = 0;
        return n;
    }
    std::filesystem::path folder_;
};

}  // namespace escpos_test
