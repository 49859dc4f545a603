/*
 * Implements the crash-report client. A mutex-guarded scope collects the user id, tags and
 * breadcrumbs. Each capture builds its event from that scope under the lock, and send() runs the
 * before-send hook and hands an envelope to the CurlWorker's thread. close() makes the client
 * inactive once and waits, up to a time-out, for queued sends. A process-wide bound client lets
 * the free add_breadcrumb reach the client.
 */
#include "telemetry/crash_client.hpp"

#include <stdexcept>
#include <variant>

#include "config/builtin.hpp"

namespace tabro::telemetry {
namespace {

std::mutex bound_mutex;
std::shared_ptr<CrashClient> bound;

Dsn parsed(const std::string& text)
{
    auto dsn = parse_dsn(text);
    // parse_dsn yields either a Dsn or an error text; the text becomes the exception that the
    // constructor throws.
    if (auto* error = std::get_if<std::string>(&dsn)) throw std::invalid_argument("invalid value for DSN: " + *error);
    return std::get<Dsn>(std::move(dsn));
}

const char* first_set(const std::function<const char*(const char*)>& getenv, std::initializer_list<const char*> names)
{
    // An empty value counts as unset, so HTTPS_PROXY set to "" falls through to https_proxy.
    for (const char* name : names)
        if (const char* value = getenv(name); value && *value) return value;
    return nullptr;
}

}  // namespace

CrashClient::CrashClient(Options options)
    : options_(std::move(options)),
      dsn_(parsed(options_.dsn)),
      origin_{.release = options_.release, .environment = options_.environment, .system = platform::system_info()},
      proxy_(crash_report_proxy(dsn_.scheme))
{
}

CrashClient::~CrashClient()
{
    close();
}

bool CrashClient::active() const
{
    std::lock_guard g(mutex_);
    return active_;
}

void CrashClient::set_user_id(std::string id)
{
    std::lock_guard g(mutex_);
    scope_.user_id = std::move(id);
}

void CrashClient::set_tag(std::string key, std::string value)
{
    std::lock_guard g(mutex_);
    scope_.tags[std::move(key)] = std::move(value);
}

void CrashClient::add_breadcrumb(std::string_view category, std::string_view message)
{
    // The active check and the hook run without mutex_ held; the lock is taken only for the push.
    if (!active()) return;
    std::optional<nlohmann::json> crumb = make_breadcrumb(category, message);
    if (options_.before_breadcrumb) crumb = options_.before_breadcrumb(std::move(*crumb));
    if (!crumb) return;
    std::lock_guard g(mutex_);
    // Trims from the front, so the deque keeps the newest max_breadcrumbs (100).
    scope_.breadcrumbs.push_back(std::move(*crumb));
    while (scope_.breadcrumbs.size() > max_breadcrumbs) scope_.breadcrumbs.pop_front();
}

void CrashClient::capture_message(std::string_view message, Level level, const Tags& extra_tags)
{
    nlohmann::json event;
    {
        std::lock_guard g(mutex_);
        if (!active_) return;
        // The event is built from the scope while the lock is held; the message, the hooks and the
        // sending happen after the lock is released.
        event = make_event(origin_, scope_, level, extra_tags);
    }
    set_message(event, message);
    send(std::move(event));
}

void CrashClient::capture_crash(std::exception_ptr error, std::string_view where)
{
    nlohmann::json event;
    {
        std::lock_guard g(mutex_);
        if (!active_) return;
        event = make_event(origin_, scope_, Level::fatal, {});
    }
    // The stack is taken here, on the capturing thread, not on the worker's thread.
    set_exception(event, error, where, platform::current_stack());
    send(std::move(event));
}

void CrashClient::send(nlohmann::json event)
{
    // before_send may rewrite the whole event or drop it; an empty result means nothing is queued.
    std::optional<nlohmann::json> kept = std::move(event);
    if (options_.before_send) kept = options_.before_send(std::move(*kept));
    if (!kept) return;
    // Sent once: an answer of 429 or 5xx loses the event rather than hammering the service.
    worker_.submit({.url = envelope_url(dsn_),
                    .body = make_envelope(*kept, options_.dsn),
                    .headers = {auth_header(dsn_, "tabro-desktop/" + std::string(config::version)),
                                "Content-Type: application/x-sentry-envelope"},
                    .user_agent = "tabro-desktop/" + std::string(config::version),
                    .timeout = std::chrono::seconds(30),
                    .proxy = proxy_},
                   nullptr);
}

bool CrashClient::close(std::chrono::milliseconds timeout)
{
    {
        std::lock_guard g(mutex_);
        // A second close returns true at once, without waiting again.
        if (closed_) return true;
        closed_ = true;
        active_ = false;
    }
    const bool sent = worker_.wait_idle(timeout);
    worker_.stop();
    return sent;
}

std::string crash_report_proxy(std::string_view scheme, const std::function<const char*(const char*)>& getenv)
{
    const char* http = first_set(getenv, {"HTTP_PROXY", "http_proxy"});
    // Example: for scheme https, with both https variables unset or empty and HTTP_PROXY set,
    // chosen is null, so the http value is used; for scheme http, the https variables are never
    // read.
    const char* chosen = scheme == "https" ? first_set(getenv, {"HTTPS_PROXY", "https_proxy"}) : nullptr;
    if (!chosen) chosen = http;
    return chosen ? chosen : "";
}

void bind_crash_client(std::shared_ptr<CrashClient> client)
{
    std::lock_guard g(bound_mutex);
    bound = std::move(client);
}

std::shared_ptr<CrashClient> bound_crash_client()
{
    std::lock_guard g(bound_mutex);
    return bound;
}

void add_breadcrumb(std::string category, std::string message)
{
    if (auto client = bound_crash_client()) client->add_breadcrumb(category, message);
}

}  // namespace tabro::telemetry
