// The system's printers through CUPS: the destination list for the installed printers and
// one RAW document per job (Create-Job, then Send-Document with the raw format).

#include <cups/cups.h>

#include <memory>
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

struct CloseConnection {
    void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, CloseConnection>;

// CUPS's shared default connection waits for an answer without end, so a scheduler that
// accepts but never answers would hold the printer list (and a blocking thread) for good. The
// list gets a connection of its own that gives up after `answer_limit`.
class CupsSpooler final : public PrintSpooler {
public:
    explicit CupsSpooler(std::chrono::milliseconds answer_limit) : answer_limit_(answer_limit) {}

    std::vector<InstalledPrinter> installed_printers() override
    {
        Connection http = connect();
        if (!http) return {};
        cups_dest_t* dests = nullptr;
        int count = cupsGetDests2(http.get(), &dests);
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
        // The job keeps CUPS's default connection: giving up part-way through a slow but
        // working scheduler would fail a job that may still print, and the retry would print
        // it twice.
        http_t* http = CUPS_HTTP_DEFAULT;

        cups_dest_t* dest = cupsGetNamedDest(http, printer.c_str(), nullptr);
        if (!dest) return SpoolFailure{SpoolStep::open_printer, last_cups_error()};
        cupsFreeDests(1, dest);

        int job = cupsCreateJob(http, printer.c_str(), document_name.c_str(), 0, nullptr);
        if (job == 0) return SpoolFailure{SpoolStep::start_job, last_cups_error()};

        if (cupsStartDocument(http, printer.c_str(), job, document_name.c_str(), CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE) {
            auto failure = SpoolFailure{SpoolStep::start_document, last_cups_error()};
            // A job without a document would wait in the queue forever.
            cupsCancelJob2(http, printer.c_str(), job, 0);
            return failure;
        }

        // A zero-length write would end the chunked request body early, so an empty stream
        // sends no data at all and the document is simply empty.
        if (!bytes.empty() &&
            cupsWriteRequestData(http, reinterpret_cast<const char*>(bytes.data()), bytes.size()) !=
                HTTP_STATUS_CONTINUE) {
            auto failure = SpoolFailure{SpoolStep::send, last_cups_error()};
            cupsFinishDocument(http, printer.c_str());
            return failure;
        }

        // The document belongs to the spooler only once it has accepted the request; up to
        // then a failure still means the job did not go through.
        if (cupsFinishDocument(http, printer.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE)
            return SpoolFailure{SpoolStep::send, last_cups_error()};
        return std::nullopt;
    }

private:
    Connection connect() const
    {
        const int msec = static_cast<int>(answer_limit_.count());
        Connection http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, msec, nullptr));
        if (http) httpSetTimeout(http.get(), msec / 1000.0, [](http_t*, void*) { return 0; }, nullptr);
        return http;
    }

    std::chrono::milliseconds answer_limit_;
};

}  // namespace

std::unique_ptr<PrintSpooler> make_print_spooler(std::chrono::milliseconds answer_limit)
{
    return std::make_unique<CupsSpooler>(answer_limit);
}

}  // namespace tabro::platform
