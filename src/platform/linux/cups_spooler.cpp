// The system's printers through CUPS: the destination list for the installed printers and
// one RAW document per job (Create-Job, then Send-Document with the raw format).

#include <cups/cups.h>

#include <string>

#include "platform/print_spooler.hpp"

namespace tabro::platform {
namespace {

// Read at once after the failing call: CUPS keeps the last error per thread.
std::string last_cups_error()
{
    return std::string(cupsLastErrorString()) + " (os error " + std::to_string(static_cast<int>(cupsLastError())) +
           ")";
}

class CupsSpooler final : public PrintSpooler {
public:
    std::vector<InstalledPrinter> installed_printers() override
    {
        cups_dest_t* dests = nullptr;
        int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        std::vector<InstalledPrinter> printers;
        printers.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
        // Instances ("queue/instance") are option sets of a queue, not printers of their own;
        // a default instance makes its queue the default.
        for (int i = 0; i < count; ++i) {
            if (dests[i].instance) continue;
            printers.push_back({.name = dests[i].name ? dests[i].name : "", .is_default = dests[i].is_default != 0});
        }
        for (int i = 0; i < count; ++i) {
            if (!dests[i].instance || !dests[i].is_default) continue;
            for (auto& p : printers)
                if (p.name == dests[i].name) p.is_default = true;
        }
        cupsFreeDests(count, dests);
        return printers;
    }

    std::optional<SpoolFailure> print_raw(
        const std::string& printer, const std::string& document_name, std::span<const std::uint8_t> bytes) override
    {
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
        if (!dest) return SpoolFailure{SpoolStep::open_printer, last_cups_error()};
        cupsFreeDests(1, dest);

        int job = cupsCreateJob(CUPS_HTTP_DEFAULT, printer.c_str(), document_name.c_str(), 0, nullptr);
        if (job == 0) return SpoolFailure{SpoolStep::start_job, last_cups_error()};

        if (cupsStartDocument(CUPS_HTTP_DEFAULT, printer.c_str(), job, document_name.c_str(), CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE) {
            auto failure = SpoolFailure{SpoolStep::start_document, last_cups_error()};
            // A job without a document would wait in the queue forever.
            cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), job, 0);
            return failure;
        }

        // A zero-length write would end the chunked request body early, so an empty stream
        // sends no data at all and the document is simply empty.
        if (!bytes.empty() &&
            cupsWriteRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(bytes.data()), bytes.size()) !=
                HTTP_STATUS_CONTINUE) {
            auto failure = SpoolFailure{SpoolStep::send, last_cups_error()};
            cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str());
            return failure;
        }

        // The document belongs to the spooler only once it has accepted the request; up to
        // then a failure still means the job did not go through.
        if (cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE)
            return SpoolFailure{SpoolStep::send, last_cups_error()};
        return std::nullopt;
    }
};

}  // namespace

std::unique_ptr<PrintSpooler> make_print_spooler() { return std::make_unique<CupsSpooler>(); }

}  // namespace tabro::platform
