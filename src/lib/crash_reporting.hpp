#pragma once
// The crash-report client as the shell drives it: started first by the entry, given the
// machine id and the "pos" tag by the setup step, closed when the event loop ends. With the
// built-in address blank (the release build's), every operation does nothing for the run.

#include <memory>
#include <string_view>

#include "telemetry/crash_client.hpp"

namespace tabro::lib {

class CrashReporting {
public:
    // Starts the client when `dsn` is not blank after trimming (release, environment, the
    // scrubbing hooks, the "os" tag), binds it for the whole program and has it capture fatal
    // errors and be closed before a fatal exit. Throws std::invalid_argument
    // ("invalid value for DSN: ...") for an address that does not parse.
    explicit CrashReporting(std::string_view dsn);
    CrashReporting(const CrashReporting&) = delete;
    CrashReporting& operator=(const CrashReporting&) = delete;
    // Closes the client (at most 2 s), when it was started and not closed yet.
    ~CrashReporting();

    bool active() const { return client_ && client_->active(); }

    // The scope's user id and the "pos" tag.
    void set_scope(std::string_view machine_id, std::string_view pos);
    void close();

private:
    std::shared_ptr<telemetry::CrashClient> client_;
};

}  // namespace tabro::lib
