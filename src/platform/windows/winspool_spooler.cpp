// The installed printers through the Windows print spooler: the local printers and printer
// connections at level 4, and one RAW document per job, one page, written in one piece.

#include <windows.h>
#include <winspool.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/print_spooler.hpp"
#include "platform/windows/system_error_text.hpp"
#include "platform/windows/wide_text.hpp"

namespace tabro::platform {
namespace {

// Empty when there is no default printer or it cannot be read.
std::string default_printer_name()
{
    DWORD count = 0;
    GetDefaultPrinterW(nullptr, &count);
    if (count == 0) return {};
    std::vector<wchar_t> buffer(count, L'\0');
    if (!GetDefaultPrinterW(buffer.data(), &count)) return {};
    return from_wide({buffer.data(), buffer.size()});
}

std::string printer_name(const PRINTER_INFO_4W& info)
{
    return info.pPrinterName ? from_wide(info.pPrinterName) : std::string();
}

SpoolFailure failure_now(SpoolStep step)
{
    return {step, system_error_text(GetLastError())};
}

class WinspoolSpooler final : public PrintSpooler {
public:
    std::vector<InstalledPrinter> installed_printers() override
    {
        const std::string default_name = default_printer_name();
        constexpr DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
        DWORD needed = 0;
        DWORD returned = 0;
        EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &returned);
        if (needed == 0) return {};
        // Whole 8-byte units: the records in the buffer hold pointers.
        std::vector<std::uint64_t> buffer((needed + 7) / 8, 0);
        if (!EnumPrintersW(flags, nullptr, 4, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed, &returned))
            return {};
        const auto* entries = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
        std::vector<InstalledPrinter> printers;
        printers.reserve(returned);
        for (DWORD i = 0; i < returned; ++i) {
            std::string name = printer_name(entries[i]);
            // With no default printer, a printer without a name is not the default either.
            const bool is_default = !default_name.empty() && name == default_name;
            printers.push_back({.name = std::move(name), .is_default = is_default});
        }
        return printers;
    }

    std::optional<SpoolFailure> print_raw(
        const std::string& printer, const std::string& document_name, std::span<const std::uint8_t> bytes) override
    {
        std::wstring name = to_wide(printer);
        std::wstring document = to_wide(document_name);
        std::wstring datatype = L"RAW";
        HANDLE handle = nullptr;
        if (!OpenPrinterW(name.data(), &handle, nullptr)) return failure_now(SpoolStep::open_printer);

        DOC_INFO_1W info{document.data(), nullptr, datatype.data()};
        if (StartDocPrinterW(handle, 1, reinterpret_cast<BYTE*>(&info)) == 0) {
            auto failure = failure_now(SpoolStep::start_job);
            ClosePrinter(handle);
            return failure;
        }
        if (!StartPagePrinter(handle)) {
            auto failure = failure_now(SpoolStep::start_document);
            EndDocPrinter(handle);
            ClosePrinter(handle);
            return failure;
        }
        DWORD written = 0;
        const BOOL wrote = WritePrinter(handle, const_cast<std::uint8_t*>(bytes.data()),
                                        static_cast<DWORD>(bytes.size()), &written);
        // Read before any clean-up call, so the code is the write's own (also for a short write).
        const DWORD write_error = GetLastError();
        EndPagePrinter(handle);
        EndDocPrinter(handle);
        ClosePrinter(handle);
        if (!wrote || written != bytes.size()) return SpoolFailure{SpoolStep::send, system_error_text(write_error)};
        return std::nullopt;
    }
};

}  // namespace

// The Windows spooler answers from its own service on this computer; there is no connection
// that could stall the way a CUPS scheduler can, so no answer limit applies.
std::unique_ptr<PrintSpooler> make_print_spooler(std::chrono::milliseconds)
{
    return std::make_unique<WinspoolSpooler>();
}

}  // namespace tabro::platform
