#pragma once
// The crash-report client as the shell drives it: started first by the entry, given the
// machine id and the "pos" tag by the setup step, closed when the event loop ends. With the
// built-in address blank (the release build's), every operation does nothing for the run.

#include <string_view>

namespace tabro::lib {

class CrashReporting {
public:
    // Starts the client when `dsn` is not blank after trimming.
    explicit CrashReporting(std::string_view dsn);
    CrashReporting(const CrashReporting&) = delete;
    CrashReporting& operator=(const CrashReporting&) = delete;
    // Closes the client (at most 2 s), when it was started and not closed yet.
    ~CrashReporting();

    bool active() const { return active_; }

    // The scope's user id and the "pos" tag.
    void set_scope(std::string_view machine_id, std::string_view pos);
    void close();

private:
    bool active_ = false;
};

}  // namespace tabro::lib
