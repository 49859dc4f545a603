#pragma once
// The events of the crash-report client in the service's event format, and the envelope that
// carries one to the service. Pure building; the client adds scope and sends.

#include <deque>
#include <exception>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stack_trace.hpp"
#include "platform/system_info.hpp"

namespace tabro::telemetry {

enum class Level { debug, info, warning, error, fatal };
std::string_view level_name(Level level);

using Tags = std::map<std::string, std::string>;

// What every event of the client carries from its scope.
struct Scope {
    std::optional<std::string> user_id;
    Tags tags;
    std::deque<nlohmann::json> breadcrumbs;  // oldest first
};

struct EventOrigin {
    std::string release;
    std::string environment;
    platform::SystemInfo system;
};

// A new event at `level` with the scope, the extra tags of this one capture (they win over the
// scope's), and the operating-system and device contexts.
nlohmann::json make_event(const EventOrigin& origin, const Scope& scope, Level level, const Tags& extra_tags);

// The message of a message event.
void set_message(nlohmann::json& event, std::string_view message);

// The exception of a crash event: its type and text, unhandled, with the stack.
void set_exception(nlohmann::json& event, std::exception_ptr error, std::string_view where,
                   const std::vector<platform::StackFrame>& stack);

// A breadcrumb at info level.
nlohmann::json make_breadcrumb(std::string_view category, std::string_view message);

// The envelope of one event: header line, item header line, the event. Text that is not
// UTF-8 becomes U+FFFD.
std::string make_envelope(const nlohmann::json& event, std::string_view dsn);

}  // namespace tabro::telemetry
