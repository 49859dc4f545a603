#pragma once
// While a SpoolerWatch lives, every print spooler call of this program is noted, in order, and
// goes on to the real spooler, except the one call a test chooses to fail.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "import_hook.hpp"

namespace tabro::test {

class SpoolerWatch {
public:
    SpoolerWatch();  // one at a time
    ~SpoolerWatch();
    SpoolerWatch(const SpoolerWatch&) = delete;
    SpoolerWatch& operator=(const SpoolerWatch&) = delete;

    // The named call fails with `error` without reaching the spooler.
    void fail(std::string call, DWORD error);
    // WritePrinter hands all bytes but the last to the spooler, reports that count and success,
    // and leaves `error` as the last error.
    void write_short(DWORD error);

    std::vector<std::string> calls;  // the function names, e.g. "OpenPrinterW"
    // What the last StartDocPrinterW was given.
    std::wstring document_name;
    std::wstring datatype;
    bool output_file = false;

private:
    friend struct SpoolerStandIns;
    std::vector<std::unique_ptr<ImportHook>> hooks_;
    std::string failing_;
    DWORD error_ = 0;
    bool short_write_ = false;
};

}  // namespace tabro::test
