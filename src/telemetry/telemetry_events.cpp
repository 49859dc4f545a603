#include "telemetry/telemetry_events.hpp"

#include "telemetry/scrub.hpp"

namespace tabro::telemetry {

void TelemetryEvents::record(CrashClient* client, const std::string& kind, const std::string& message,
                             const ExtraTag& tag)
{
    if (!client) return;
    const auto now = clock_();
    {
        std::lock_guard g(mutex_);
        if (auto last = last_sent_.find(kind); last != last_sent_.end()) {
            // A stored time later than now counts as no time passed.
            const auto passed = now > last->second ? now - last->second : std::chrono::steady_clock::duration::zero();
            if (passed < telemetry_window) return;
        }
        // The kind counts as sent whatever then happens to the event.
        last_sent_[kind] = now;
    }
    Tags tags{{"kind", kind}};
    if (tag) tags[tag->first] = tag->second;
    client->capture_message(scrub_secrets(message), Level::warning, tags);
}

void record_telemetry_event(std::string kind, std::string message, ExtraTag tag)
{
    static TelemetryEvents events;
    events.record(bound_crash_client().get(), kind, message, tag);
}

}  // namespace tabro::telemetry
