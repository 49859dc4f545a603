#include "lib/crash_reporting.hpp"

#include "text/unicode_text.hpp"

namespace tabro::lib {

CrashReporting::CrashReporting(std::string_view dsn)
{
    if (text::trim_white_space(dsn).empty()) return;
    // The crash-report client itself comes with telemetry; until then a set address starts
    // nothing either, and this is the one place that will start it.
    active_ = false;
}

CrashReporting::~CrashReporting() { close(); }

void CrashReporting::set_scope(std::string_view, std::string_view)
{
    if (!active_) return;
}

void CrashReporting::close() { active_ = false; }

}  // namespace tabro::lib
