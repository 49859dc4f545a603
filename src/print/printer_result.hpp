#pragma once
// The last outcome of one printer, reported by the companion status.

#include <chrono>
#include <string>

namespace tabro::print {

struct PrinterResult {
    std::string label;
    std::string error;       // empty on success; at most 120 characters
    std::string kind;        // "network" or "system"
    std::chrono::system_clock::time_point at;  // when it was stored
    bool ok = false;
};

}  // namespace tabro::print
