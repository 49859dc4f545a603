#pragma once
// A private CUPS scheduler for the tests: everything under one temporary folder, listening on
// a unix socket and a free port of 127.0.0.1, with CUPS_SERVER pointing this process at it.
// Stopped (and its folder removed) when the object goes.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tabro::test {

class PrivateCupsd {
public:
    PrivateCupsd();
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    // A raw queue that sends its jobs to a TCP listener on 127.0.0.1.
    void add_raw_queue(const std::string& name, std::uint16_t port);
    void set_default(const std::string& name);
    // A stopped queue accepts jobs and keeps them queued, where their names stay visible.
    void stop_queue(const std::string& name);
    // The queue refuses every new job.
    void refuse_jobs(const std::string& name);

private:
    void stop();
    void admin(const std::string& tool, const std::string& arguments);
    std::filesystem::path root_;
    pid_t pid_ = -1;
};

}  // namespace tabro::test
