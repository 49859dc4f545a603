#pragma once
// Catches what the program logs during one test: the log outputs go to a file in a temp
// folder (no standard output) until the capture ends.

#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace tabro::test {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything written so far, as it stands in the file.
    std::string text() const;
    // Every line written so far, without line breaks.
    std::vector<std::string> lines() const;
    // The lines that end with the message (the part after the level).
    std::vector<std::string> lines_ending(const std::string& message) const;

private:
    TempFolder folder_;
};

}  // namespace tabro::test
