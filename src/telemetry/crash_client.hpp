#pragma once
// Our crash-report client: a scope (user id, tags, the last breadcrumbs), message and crash
// capture, the before-send and before-breadcrumb hooks, and sending from a thread of its own.
// Tags that belong to one event only travel with that capture, never through the shared
// scope, so two threads capturing at once never mix them.

#include <chrono>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "telemetry/crash_event.hpp"
#include "telemetry/curl_worker.hpp"
#include "telemetry/dsn.hpp"

namespace tabro::telemetry {

inline constexpr std::chrono::milliseconds crash_client_shutdown_timeout{2000};
inline constexpr std::size_t max_breadcrumbs = 100;

class CrashClient {
public:
    // Returns the record to keep, or nothing to drop it.
    using Hook = std::function<std::optional<nlohmann::json>(nlohmann::json)>;
    struct Options {
        std::string dsn;
        std::string release;
        std::string environment;
        Hook before_send;
        Hook before_breadcrumb;
    };

    // Throws std::invalid_argument("invalid value for DSN: <reason>") for an address that
    // does not parse.
    explicit CrashClient(Options options);
    // Closes with the shutdown time-out when not closed yet.
    ~CrashClient();
    CrashClient(const CrashClient&) = delete;
    CrashClient& operator=(const CrashClient&) = delete;

    // Until closed.
    bool active() const;

    void set_user_id(std::string id);
    void set_tag(std::string key, std::string value);
    // Kept (the last 100) for the events that follow.
    void add_breadcrumb(std::string_view category, std::string_view message);

    void capture_message(std::string_view message, Level level, const Tags& extra_tags = {});
    // A crash event: the exception, unhandled, with the capturing thread's stack.
    void capture_crash(std::exception_ptr error, std::string_view where);

    // Sends what is queued, waiting at most `timeout`; later captures do nothing. True when
    // everything queued went out.
    bool close(std::chrono::milliseconds timeout = crash_client_shutdown_timeout);

private:
    void send(nlohmann::json event);

    Options options_;
    Dsn dsn_;
    EventOrigin origin_;
    std::string proxy_;
    mutable std::mutex mutex_;
    Scope scope_;
    bool active_ = true;
    bool closed_ = false;
    CurlWorker worker_;
};

// The proxy that crash reports take: for https HTTPS_PROXY, else https_proxy, else the http
// one; for http HTTP_PROXY, else http_proxy. Empty: none. No other variable counts.
std::string crash_report_proxy(std::string_view scheme,
                               const std::function<const char*(const char*)>& getenv = std::getenv);

// The client of this run, when there is one (the shell binds it at start).
void bind_crash_client(std::shared_ptr<CrashClient> client);
std::shared_ptr<CrashClient> bound_crash_client();

// A breadcrumb through the bound client; nothing without one.
void add_breadcrumb(std::string category, std::string message);

}  // namespace tabro::telemetry
