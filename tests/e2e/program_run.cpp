/*
 * IsolatedHome lays out one user's folders inside a temp folder and builds an environment that
 * points a child at them, and reads the program's log from there. Child forks and execs a command
 * in a process group of its own, with standard output and error sent to a file, and polls its exit
 * with waitpid. Stopping or destroying a Child ends the whole group. program_command builds the
 * argv, wrapping the program in unshare and a shell script that bind-mounts each Binding before
 * exec'ing it.
 */
#include "e2e/program_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

// The test's own environment, copied into each child's by IsolatedHome::environment.
extern char** environ;

namespace tabro::test {

using namespace std::chrono_literals;

IsolatedHome::IsolatedHome()
{
    // The XDG base directory spec expects the runtime folder to be owned by the user and mode
    // 0700.
    std::filesystem::create_directories(root() / "runtime");
    ::chmod((root() / "runtime").c_str(), 0700);
}

std::filesystem::path IsolatedHome::config_folder() const { return root() / "config" / "com.tabro.desktop"; }

std::filesystem::path IsolatedHome::log_file() const
{
    return root() / "state" / "com.tabro.desktop" / "logs" / "Tabro.log";
}

// Copies each entry of the test's environment except the names in `own`, and also DISPLAY and
// WAYLAND_DISPLAY when with_display is false, then appends `own`. This way each such name appears
// once. The name is the text before the first '='.
std::vector<std::string> IsolatedHome::environment(bool with_display) const
{
    const std::vector<std::pair<std::string, std::string>> own{
        {"HOME", root().string()},
        {"XDG_CONFIG_HOME", (root() / "config").string()},
        {"XDG_STATE_HOME", (root() / "state").string()},
        {"XDG_DATA_HOME", (root() / "data").string()},
        {"XDG_CACHE_HOME", (root() / "cache").string()},
        {"XDG_RUNTIME_DIR", (root() / "runtime").string()},
        {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
        {"NO_AT_BRIDGE", "1"},
    };
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = !with_display && (name == "DISPLAY" || name == "WAYLAND_DISPLAY");
        for (const auto& [own_name, value] : own) replaced = replaced || name == own_name;
        if (!replaced) env.push_back(text);
    }
    for (const auto& [name, value] : own) env.push_back(name + "=" + value);
    return env;
}

std::vector<std::string> IsolatedHome::log_lines() const
{
    std::vector<std::string> lines;
    // A missing log leaves the stream failed, so the loop adds nothing and the result is empty.
    std::ifstream in(log_file());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Rereads the whole log on each 50 ms poll and counts lines ending with `message`. The deadline is
// checked after counting, so a zero limit still checks once.
bool IsolatedHome::wait_for_log(const std::string& message, std::size_t count, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::size_t found = 0;
        for (const auto& line : log_lines())
            if (line.size() >= message.size() && line.compare(line.size() - message.size(), message.size(), message) == 0)
                ++found;
        if (found >= count) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::filesystem::path& output_folder, const std::string& name)
    : output_file_(output_folder / (name + ".out"))
{
    // The argument and environment arrays are built before fork, so the child only calls into the
    // system before exec. The pointers stay valid because argv and env outlive execve.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // O_CLOEXEC keeps this descriptor out of the exec'd program; the dup2 copies on 1 and 2 do not
    // carry the flag, so they stay open.
    const int out = ::open(output_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) throw std::runtime_error("cannot open the child's output file");
    pid_ = ::fork();
    // setpgid runs in both the child and the parent, so the group exists before either side goes
    // on and kill(-pid_) reaches it. If execve fails, the child ends with 127.
    if (pid_ == 0) {
        ::setpgid(0, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        // Standard input comes from /dev/null so the child never waits on the test's terminal.
        const int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, 0);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
    if (pid_ < 0) throw std::runtime_error("fork failed");
    ::setpgid(pid_, pid_);
}

std::optional<int> Child::wait_exit(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Once the child is reaped its code is kept in status_, and later calls return it without
    // calling waitpid. For example, death by SIGTERM (15) gives 143.
    while (!status_ && pid_ > 0) {
        int raw = 0;
        const pid_t r = ::waitpid(pid_, &raw, WNOHANG);
        if (r == pid_) {
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(20ms);
    }
    return status_;
}

// A zero limit means a single non-blocking waitpid check.
bool Child::running() { return !wait_exit(0ms); }

void Child::stop()
{
    // After a stop pid_ is -1, so a second call, such as the one from the destructor, does
    // nothing.
    if (pid_ <= 0) return;
    // The whole group: the program and the web processes it started.
    ::kill(-pid_, SIGTERM);
    // SIGTERM gets five seconds before the group is killed outright.
    if (!wait_exit(5s)) {
        ::kill(-pid_, SIGKILL);
        wait_exit(10s);
    }
    ::kill(-pid_, SIGKILL);  // anything of the group that outlived its parent
    pid_ = -1;
}

std::string Child::output() const
{
    // Returns whatever the child has written to its output file so far.
    std::ifstream in(output_file_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> with_variable(std::vector<std::string> env, const std::string& name, const std::string& value)
{
    // Every entry for `name` is dropped, duplicates included, and the new value goes last.
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name + "="); });
    env.push_back(name + "=" + value);
    return env;
}

std::vector<std::string> program_command(const std::vector<std::string>& args, const std::vector<Binding>& bindings)
{
    const std::string program = TABRO_BINARY_DIR "/tabro_desktop";
    std::vector<std::string> argv;
    if (!bindings.empty()) {
        // A private mount namespace: the bindings exist for the program alone.
        std::string script;
        // With two bindings the script is: mount --bind "$1" "$2" || exit 96; mount --bind "$3"
        // "$4" || exit 96; shift 4; exec "$@". A failed mount ends the child with 96 before the
        // program runs.
        for (std::size_t i = 0; i < bindings.size(); ++i)
            script += "mount --bind \"$" + std::to_string(2 * i + 1) + "\" \"$" + std::to_string(2 * i + 2)
                      + "\" || exit 96; ";
        script += "shift " + std::to_string(2 * bindings.size()) + "; exec \"$@\"";
        // The "sh" after the script becomes $0, so each binding's source and target land on $1, $2
        // and so on.
        argv = {"/usr/bin/unshare", "-m", "--propagation", "private", "--", "/bin/sh", "-c", script, "sh"};
        for (const auto& b : bindings) {
            argv.push_back(b.source.string());
            argv.push_back(b.target.string());
        }
    }
    // With no bindings the argv is just the program and its arguments.
    argv.push_back(program);
    for (const auto& a : args) argv.push_back(a);
    return argv;
}

}  // namespace tabro::test
