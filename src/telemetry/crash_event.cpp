/*
 * Builds the service's JSON records without any I/O. make_event merges the scope tags and the
 * per-capture tags and adds the OS and device context. set_message or set_exception then fills in
 * the body, and make_envelope serializes one event into the three-line envelope that the client
 * posts.
 */
#include "telemetry/crash_event.hpp"

#include <cxxabi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <typeinfo>

namespace tabro::telemetry {
namespace {

using nlohmann::json;

double now_seconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// 32 hex digits; an identifier for the service's deduplication, not a secret.
std::string event_id()
{
    // thread_local, so captures on several threads never share or lock one generator; each thread
    // seeds its generator once from random_device.
    thread_local std::mt19937_64 random{std::random_device{}()};
    char text[33];
    // Two 64-bit draws, each zero-padded to 16 hex digits, give 32 digits; the 33 bytes leave room
    // for the terminator.
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random()));
    return text;
}

std::string demangled(const char* name)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence free as the deleter; on failure
    // status is nonzero and the mangled name is returned as it is.
    std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && out ? out.get() : name;
}

std::string hex_address(std::uintptr_t address)
{
    // Room for "0x", two hex digits per byte of the address and the terminator: 2 + 16 + 1 = 19
    // bytes on a 64-bit target.
    char text[2 + 2 * sizeof address + 1];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(address));
    return text;
}

std::string dump(const json& value)
{
    // Compact output; invalid UTF-8 in a string is replaced, so dump does not throw.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string_view level_name(Level level)
{
    switch (level) {
        case Level::debug:
            return "debug";
        case Level::info:
            return "info";
        case Level::warning:
            return "warning";
        case Level::error:
            return "error";
        case Level::fatal:
            return "fatal";
    }
    return "error";
}

json make_event(const EventOrigin& origin, const Scope& scope, Level level, const Tags& extra_tags)
{
    // Copy first, then overwrite: a key in both, such as os=a in the scope and os=b in the extra
    // tags, ends as b.
    Tags tags = scope.tags;
    for (const auto& [key, value] : extra_tags) tags[key] = value;
    json os = {{"name", origin.system.os_name}};
    // Empty system fields are left out rather than sent as empty strings, so device may stay an
    // empty object.
    if (!origin.system.os_version.empty()) os["version"] = origin.system.os_version;
    if (!origin.system.kernel_version.empty()) os["kernel_version"] = origin.system.kernel_version;
    json device = json::object();
    if (!origin.system.arch.empty()) device["arch"] = origin.system.arch;

    json event = {
        {"event_id", event_id()},
        {"timestamp", now_seconds()},
        {"platform", "native"},
        {"level", level_name(level)},
        {"release", origin.release},
        {"environment", origin.environment},
        {"tags", tags},
        {"contexts", {{"os", os}, {"device", device}}},
    };
    if (scope.user_id) event["user"] = {{"id", *scope.user_id}};
    if (!scope.breadcrumbs.empty())
        event["breadcrumbs"] = {
            {"values", json(std::vector<json>(scope.breadcrumbs.begin(), scope.breadcrumbs.end()))}};
    return event;
}

void set_message(json& event, std::string_view message)
{
    event["message"] = {{"formatted", message}};
}

void set_exception(json& event, std::exception_ptr error, std::string_view where,
                   const std::vector<platform::StackFrame>& stack)
{
    std::string type = "unknown";
    std::string value;
    if (error) {
        try {
            // Rethrowing is the only way to inspect an exception_ptr. A std::exception yields its
            // dynamic type and what(), anything else yields only its type, and a null pointer
            // keeps "unknown" with an empty value.
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            type = demangled(typeid(e).name());
            value = e.what();
        } catch (...) {
            if (const std::type_info* t = abi::__cxa_current_exception_type()) type = demangled(t->name());
        }
    }
    // The service wants the outermost frame first.
    json frames = json::array();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        json frame = {{"instruction_addr", hex_address(it->address)}};
        if (!it->function.empty()) frame["function"] = it->function;
        if (!it->module.empty()) frame["package"] = it->module;
        frames.push_back(std::move(frame));
    }
    json exception = {
        {"type", type},
        {"value", value},
        {"mechanism", {{"type", where}, {"handled", false}}},
    };
    if (!frames.empty()) exception["stacktrace"] = {{"frames", frames}};
    event["exception"] = {{"values", json::array({exception})}};
}

json make_breadcrumb(std::string_view category, std::string_view message)
{
    return {{"timestamp", now_seconds()}, {"category", category}, {"message", message}, {"level", "info"}};
}

std::string make_envelope(const json& event, std::string_view dsn)
{
    const std::string payload = dump(event);
    json header = {{"dsn", dsn}};
    if (auto id = event.find("event_id"); id != event.end()) header["event_id"] = *id;
    // length is the byte size of the serialized payload, so the payload is dumped once and that
    // same text is sent.
    const json item = {{"type", "event"}, {"length", payload.size()}, {"content_type", "application/json"}};
    return dump(header) + "\n" + dump(item) + "\n" + payload + "\n";
}

}  // namespace tabro::telemetry
