#pragma once
// The outcome of one delivery attempt (or of a whole dispatch with its retry).

#include <string>

namespace tabro::print {

struct SendResult {
    bool ok = true;
    std::string error;  // the whole error text on failure; empty on success
    // On failure: true only when the failure proves that no byte reached the printer (no
    // address, nothing to connect to, printer not installed, job not started). A job that
    // failed this way may be printed again without risk of a double receipt.
    bool nothing_sent = false;

    static SendResult success() { return {}; }
    static SendResult failure(std::string text, bool nothing_sent)
    {
        return {.ok = false, .error = std::move(text), .nothing_sent = nothing_sent};
    }
};

}  // namespace tabro::print
