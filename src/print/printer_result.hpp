#pragma once
// The last outcome of one printer, reported by the companion status.

#include <string>

namespace tabro::print {

struct PrinterResult {
    std::string label;
    std::string error;       // empty on success; at most 120 characters
    std::string kind;        // "network" or "system"
    std::string at;          // local time, RFC 3339
    bool ok = false;
};

}  // namespace tabro::print
