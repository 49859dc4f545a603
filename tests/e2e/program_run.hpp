#pragma once
// The real program, started as a child process in a home of its own (HOME and every XDG
// folder inside a temp folder, a private runtime folder) under the X server and session bus
// of the test command. Optionally in a private mount namespace with files bound over system
// files (the OS machine id, the hosts file...), which nothing outside the child sees.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_folder.hpp"

namespace tabro::test {

// The per-user folders of one simulated user.
class IsolatedHome {
public:
    IsolatedHome();
    const std::filesystem::path& root() const { return folder_.path(); }
    std::filesystem::path config_folder() const;  // where settings.json and machine-id live
    std::filesystem::path log_file() const;       // Tabro.log
    // The environment of a child: the test's own, with the home's folders.
    std::vector<std::string> environment(bool with_display = true) const;

    // Lines of Tabro.log (none when it does not exist yet).
    std::vector<std::string> log_lines() const;
    // Waits until the log holds at least `count` lines ending with `message`.
    bool wait_for_log(const std::string& message, std::size_t count = 1,
                      std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

private:
    TempFolder folder_;
};

struct Binding {
    std::filesystem::path source;  // a file of the test
    std::filesystem::path target;  // the system file it hides
};

// A child process in a process group of its own; the whole group is ended (SIGTERM, then
// SIGKILL) and reaped when this goes, whatever the test's outcome.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::filesystem::path& output_folder, const std::string& name);
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    // The exit code, once the process has ended within the limit (a signal counts as 128+N).
    std::optional<int> wait_exit(std::chrono::milliseconds limit);
    bool running();
    pid_t pid() const { return pid_; }
    void stop();
    std::string output() const;  // standard output and error, as far as written

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path output_file_;
};

// `env` with `name` set to `value` (replaced when it was there).
std::vector<std::string> with_variable(std::vector<std::string> env, const std::string& name, const std::string& value);

// The program with its arguments, in `home`, with `bindings` mounted in a private namespace.
std::vector<std::string> program_command(const std::vector<std::string>& args = {},
                                         const std::vector<Binding>& bindings = {});

}  // namespace tabro::test
