#pragma once
// The system's printers: the installed list and one RAW document to one of them.
// Linux talks to CUPS, Windows to its print spooler; every call blocks, so callers run it on
// the blocking pool.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tabro::platform {

struct InstalledPrinter {
    std::string name;
    bool is_default = false;
};

// The step of a RAW job that failed, so the caller can say how far it got.
enum class SpoolStep {
    open_printer,    // the printer could not be reached; nothing was started
    start_job,       // no job exists; nothing was sent
    start_document,  // the job was cancelled before any byte went out
    send,            // bytes may have reached the spooler
};

struct SpoolFailure {
    SpoolStep step;
    std::string system_text;  // the system's message, "<message> (os error N)"
};

class PrintSpooler {
public:
    virtual ~PrintSpooler() = default;

    // In the system's order; empty when the list cannot be read.
    virtual std::vector<InstalledPrinter> installed_printers() = 0;

    // One RAW document with the given name, holding exactly `bytes`, to the printer named
    // exactly `printer`. Empty on success.
    virtual std::optional<SpoolFailure> print_raw(
        const std::string& printer, const std::string& document_name, std::span<const std::uint8_t> bytes) = 0;
};

// The spooler of this system. A printer list that gets no answer within `answer_limit` reads
// as empty (CUPS, whose scheduler is reached over a connection; Windows has no such wait).
std::unique_ptr<PrintSpooler> make_print_spooler(std::chrono::milliseconds answer_limit = std::chrono::seconds(30));

}  // namespace tabro::platform
