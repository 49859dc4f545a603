/*
 * Starts the crash-report client only for a non-blank address. Events and breadcrumbs pass through
 * the scrub functions before they are sent, fatal errors are captured, and the client is closed
 * before a fatal exit. Each hook holds its own copy of the shared pointer. set_scope and close do
 * nothing when no client was started.
 */
#include "lib/crash_reporting.hpp"

#include "config/builtin.hpp"
#include "platform/system_info.hpp"
#include "runtime/fatal.hpp"
#include "telemetry/scrub.hpp"
#include "text/unicode_text.hpp"

namespace tabro::lib {

CrashReporting::CrashReporting(std::string_view dsn)
{
    // An address of only white space counts as blank, and no client is started for it.
    dsn = text::trim_white_space(dsn);
    if (dsn.empty()) return;
    client_ = std::make_shared<telemetry::CrashClient>(telemetry::CrashClient::Options{
        .dsn = std::string(dsn),
        .release = "tabro-desktop@" + std::string(config::version),
        .environment = "production",
        .before_send = [](nlohmann::json event) -> std::optional<nlohmann::json> {
            return telemetry::scrub_event(std::move(event));
        },
        .before_breadcrumb = [](nlohmann::json crumb) -> std::optional<nlohmann::json> {
            return telemetry::scrub_breadcrumb(std::move(crumb));
        },
    });
    client_->set_tag("os", std::string(platform::this_os));
    // The client is bound for the whole program here, before the fatal hooks are set.
    telemetry::bind_crash_client(client_);
    runtime::set_fatal_reporter(
        [client = client_](std::exception_ptr error, std::string_view where) { client->capture_crash(error, where); });
    runtime::set_before_fatal_exit([client = client_] { client->close(); });
}

CrashReporting::~CrashReporting()
{
    close();
}

void CrashReporting::set_scope(std::string_view machine_id, std::string_view pos)
{
    if (!active()) return;
    client_->set_user_id(std::string(machine_id));
    client_->set_tag("pos", std::string(pos));
}

void CrashReporting::close()
{
    if (client_) client_->close();
}

}  // namespace tabro::lib
