#pragma once
// One running instance per signed-in user. The first start holds a lock file and listens on a
// Unix domain socket beside it; a later start finds the lock taken, hands its working directory
// and arguments over the socket and is told to end. The socket lives in $XDG_RUNTIME_DIR (else
// the configuration folder), is named by the identifier and the user, is readable by the user
// only, and both ends check that the peer runs as the same user.
//
// The lock, not the socket file, decides who runs: the kernel drops the lock when its owner
// dies, so a socket file left behind by a crash is simply replaced by the next start.

#include "framework/hand_over.hpp"
#include "runtime/main_thread.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace tabro::framework {

struct InstancePaths {
    std::filesystem::path socket;
    std::filesystem::path lock;
};

// The paths in $XDG_RUNTIME_DIR, else in the configuration folder named by the identifier;
// nothing when neither folder can be named.
std::optional<InstancePaths> instance_paths(std::string_view identifier);

// The paths of an identifier inside a given folder.
InstancePaths instance_paths_in(const std::filesystem::path& folder, std::string_view identifier);

class SingleInstance {
public:
    // Runs on the main thread, once per later start.
    using Callback = std::function<void(HandOver)>;

    // Another instance runs; this process should end with code 0. `delivered` tells whether
    // the running instance confirmed that it received the hand-over.
    struct AlreadyRunning {
        bool delivered = false;
    };
    // No guard could be set up (folder, lock or socket failed); the caller may run unguarded.
    struct Failed {
        std::string error;
    };
    using Outcome = std::variant<std::unique_ptr<SingleInstance>, AlreadyRunning, Failed>;

    // Becomes the running instance, or hands `args` and the working directory to it. The
    // callback is posted to `main`, which must outlive the guard.
    static Outcome acquire(const InstancePaths& paths, std::vector<std::string> args, runtime::MainThread& main,
                           Callback on_second_start);

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    // Stops listening, removes the socket and lets go of the lock, so that a restarted
    // process can take over. Idempotent; the destructor calls it.
    void release();

    const InstancePaths& paths() const { return paths_; }

private:
    SingleInstance(InstancePaths paths, int lock_fd, int listen_fd, int stop_read, int stop_write,
                   runtime::MainThread& main, Callback callback);
    void listen_loop();
    void serve(int connection);

    InstancePaths paths_;
    int lock_fd_;
    int listen_fd_;
    int stop_read_;
    int stop_write_;
    runtime::MainThread& main_;
    Callback callback_;
    std::thread listener_;
};

}  // namespace tabro::framework
