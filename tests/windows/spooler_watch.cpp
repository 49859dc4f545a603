/*
 * Implements SpoolerWatch by redirecting the program's imports of seven winspool.drv functions to
 * static member functions of SpoolerStandIns. The constructor installs one ImportHook per
 * function, keeps each original pointer in a file-scope variable, and finally publishes itself
 * through the file-scope watch pointer that the replacements read, which is why only one watch may
 * exist. Each replacement records its call's name, then either fails with the chosen error or
 * forwards to the original. Destruction clears the hooks, which puts every table entry back, and
 * then clears the pointer.
 */
#include "spooler_watch.hpp"

#include <winspool.h>

#include <stdexcept>

namespace tabro::test {
namespace {

// The stand-ins are plain functions, so they find the watch and the real functions here.
SpoolerWatch* watch = nullptr;
// Each of these is filled by install from its hook's saved entry.
decltype(&OpenPrinterW) real_open = nullptr;
decltype(&StartDocPrinterW) real_start_doc = nullptr;
decltype(&StartPagePrinter) real_start_page = nullptr;
decltype(&WritePrinter) real_write = nullptr;
decltype(&EndPagePrinter) real_end_page = nullptr;
decltype(&EndDocPrinter) real_end_doc = nullptr;
decltype(&ClosePrinter) real_close = nullptr;

}  // namespace

// A friend of SpoolerWatch, so its functions read the private failure settings.
struct SpoolerStandIns {
    // Notes the call; true when it is the one to fail, with its error code set.
    static bool fails(const char* call)
    {
        watch->calls.emplace_back(call);
        // The default empty failing_ matches no call name, so every call is forwarded.
        if (watch->failing_ != call) return false;
        SetLastError(watch->error_);
        return true;
    }

    static BOOL WINAPI open(LPWSTR name, LPHANDLE handle, LPPRINTER_DEFAULTSW defaults)
    {
        return fails("OpenPrinterW") ? FALSE : real_open(name, handle, defaults);
    }
    static DWORD WINAPI start_doc(HANDLE handle, DWORD level, LPBYTE info)
    {
        // Only level-1 document info is read; it is recorded before the failure check, so even a
        // failed StartDocPrinterW notes what it was given.
        if (level == 1) {
            const auto* doc = reinterpret_cast<const DOC_INFO_1W*>(info);
            watch->document_name = doc->pDocName ? doc->pDocName : L"";
            watch->datatype = doc->pDatatype ? doc->pDatatype : L"";
            watch->output_file = doc->pOutputFile != nullptr;
        }
        // StartDocPrinterW reports failure as a zero job identifier rather than FALSE.
        return fails("StartDocPrinterW") ? 0 : real_start_doc(handle, level, info);
    }
    static BOOL WINAPI start_page(HANDLE handle)
    {
        return fails("StartPagePrinter") ? FALSE : real_start_page(handle);
    }
    static BOOL WINAPI write(HANDLE handle, LPVOID bytes, DWORD count, LPDWORD written)
    {
        if (fails("WritePrinter")) return FALSE;
        // A zero count goes straight through, since count - 1 would wrap around. Example: 4096
        // bytes reach the spooler as 4095, and written reports 4095.
        if (!watch->short_write_ || count == 0) return real_write(handle, bytes, count, written);
        const BOOL wrote = real_write(handle, bytes, count - 1, written);
        // Set after the real call, whose own last error would otherwise replace it.
        SetLastError(watch->error_);
        return wrote;
    }
    static BOOL WINAPI end_page(HANDLE handle) { return fails("EndPagePrinter") ? FALSE : real_end_page(handle); }
    static BOOL WINAPI end_doc(HANDLE handle) { return fails("EndDocPrinter") ? FALSE : real_end_doc(handle); }
    static BOOL WINAPI close(HANDLE handle) { return fails("ClosePrinter") ? FALSE : real_close(handle); }
};

namespace {

template <typename Function>
void install(std::vector<std::unique_ptr<ImportHook>>& hooks, const char* name, Function stand_in, Function& real)
{
    // The ImportHook throws when the program lacks this import; hooks already built then go with
    // the half-built object and restore their entries, while watch stays unset.
    hooks.push_back(std::make_unique<ImportHook>("winspool.drv", name, reinterpret_cast<void*>(stand_in)));
    real = reinterpret_cast<Function>(hooks.back()->original());
}

}  // namespace

SpoolerWatch::SpoolerWatch()
{
    // The replacements reach their watch through a single pointer, so a second watch is refused.
    if (watch) throw std::logic_error("one SpoolerWatch at a time");
    install(hooks_, "OpenPrinterW", &SpoolerStandIns::open, real_open);
    install(hooks_, "StartDocPrinterW", &SpoolerStandIns::start_doc, real_start_doc);
    install(hooks_, "StartPagePrinter", &SpoolerStandIns::start_page, real_start_page);
    install(hooks_, "WritePrinter", &SpoolerStandIns::write, real_write);
    install(hooks_, "EndPagePrinter", &SpoolerStandIns::end_page, real_end_page);
    install(hooks_, "EndDocPrinter", &SpoolerStandIns::end_doc, real_end_doc);
    install(hooks_, "ClosePrinter", &SpoolerStandIns::close, real_close);
    // Published last, after all seven hooks are in place.
    watch = this;
}

SpoolerWatch::~SpoolerWatch()
{
    // The entries are restored first, so no replacement can run after watch is cleared.
    hooks_.clear();
    watch = nullptr;
}

void SpoolerWatch::fail(std::string call, DWORD error)
{
    // fail and write_short share error_, so the last of them called sets the code used.
    failing_ = std::move(call);
    error_ = error;
}

void SpoolerWatch::write_short(DWORD error)
{
    short_write_ = true;
    error_ = error;
}

}  // namespace tabro::test
