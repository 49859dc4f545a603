/*
 * Tests the single-instance guard. SingleInstance::acquire takes a lock and a Unix socket at the
 * given paths. The first caller gets a guard that listens on the socket. A later caller gets
 * AlreadyRunning, whose delivered flag tells whether its working directory and arguments reached
 * the first instance as a hand-over frame. The first instance's callback is queued onto the
 * QueuedMainThread and runs only when that queue is pumped, and problems come back as Failed with
 * a text. The tests cover path choice, delivery, release, taking over after a crash, rejecting
 * malformed frames, and unusable folders.
 */
#include "framework/single_instance.hpp"
#include "framework/xdg_paths.hpp"
#include "support/queued_main_thread.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

namespace tabro::framework {
namespace {

using test::QueuedMainThread;
using test::ScopedEnv;
using test::TempFolder;

constexpr std::string_view id = "com.tabro.test";

// Parallel lists: on_main[i] records whether messages[i] arrived on the main thread.
struct Received {
    std::vector<HandOver> messages;
    std::vector<bool> on_main;
};

// Captures both by reference, so received and main must outlive the guard using this callback; the
// fixture's members do.
SingleInstance::Callback recorder(Received& received, QueuedMainThread& main)
{
    return [&received, &main](HandOver m) {
        received.messages.push_back(std::move(m));
        received.on_main.push_back(main.is_current());
    };
}

// Reports a Failed text as a test failure and returns the guard, or nullptr so the caller's
// ASSERT_TRUE stops the test.
std::unique_ptr<SingleInstance> expect_first(SingleInstance::Outcome outcome)
{
    if (auto* failed = std::get_if<SingleInstance::Failed>(&outcome)) ADD_FAILURE() << failed->error;
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(outcome));
    if (auto* guard = std::get_if<std::unique_ptr<SingleInstance>>(&outcome)) return std::move(*guard);
    return nullptr;
}

// A raw client of the guard's socket, for messages no real second start would send.
int connect_raw(const std::filesystem::path& socket)
{
    // The address is zero-initialised and strncpy copies at most one byte less than sun_path
    // holds, so the path stays NUL-terminated.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
    // A socket file with no listener refuses the connection, which gives -1 here.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the guard answers before it closes the connection ("" when it closes without a word).
std::string answer_of(int fd)
{
    std::string answer;
    char buffer[16];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return answer;
}

// Members are built in declaration order, so folder exists before paths is derived from it;
// received and main outlive the guards made in each test body.
class SingleInstanceTest : public ::testing::Test {
protected:
    TempFolder folder;
    QueuedMainThread main;
    Received received;
    InstancePaths paths = instance_paths_in(folder.path(), id);
};

// Paths are "<id>-<user>.sock" and ".lock" in XDG_RUNTIME_DIR. Without it they fall back to
// XDG_CONFIG_HOME/<id>, and then to HOME/.config/<id>.
TEST(InstancePathsTest, RuntimeFolderFirstThenConfigFolderAndNamedByIdentifierAndUser)
{
    TempFolder folder;
    const std::string user = user_name_for_files();
    {
        ScopedEnv run("XDG_RUNTIME_DIR", (folder / "run").string());
        auto paths = instance_paths(id);
        ASSERT_TRUE(paths);
        EXPECT_EQ(paths->socket, folder / "run" / ("com.tabro.test-" + user + ".sock"));
        EXPECT_EQ(paths->lock, folder / "run" / ("com.tabro.test-" + user + ".lock"));
    }
    {
        ScopedEnv run("XDG_RUNTIME_DIR", std::nullopt);
        ScopedEnv config("XDG_CONFIG_HOME", (folder / "cfg").string());
        auto paths = instance_paths(id);
        ASSERT_TRUE(paths);
        EXPECT_EQ(paths->socket.parent_path(), folder / "cfg" / "com.tabro.test");
    }
    {
        // A relative folder is not a valid XDG value and is passed over.
        ScopedEnv run("XDG_RUNTIME_DIR", "relative/run");
        ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
        ScopedEnv home("HOME", folder.path().string());
        auto paths = instance_paths(id);
        ASSERT_TRUE(paths);
        EXPECT_EQ(paths->socket.parent_path(), folder / ".config" / "com.tabro.test");
    }
}

TEST_F(SingleInstanceTest, SecondStartHandsItsArgumentsToTheFirstOnTheMainThread)
{
    // acquire takes the paths, this start's arguments, the main thread to queue callbacks on, and
    // the callback.
    auto first = expect_first(SingleInstance::acquire(paths, {"first"}, main, recorder(received, main)));
    ASSERT_TRUE(first);

    struct stat info{};
    ASSERT_EQ(::stat(paths.socket.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // Permission bits 0600 on the socket file limit connecting to its owner.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "only the user may connect";

    // An empty argument, a line break and UTF-8 show that arguments travel unchanged.
    const std::vector<std::string> args = {"/usr/bin/tabro", "--hidden", "", "two words\nand a line", "caf\xc3\xa9 \xe2\x82\xac"};
    Received unused;
    // This start's own callback is never called, because it loses to the first guard.
    auto second = SingleInstance::acquire(paths, args, main, recorder(unused, main));
    ASSERT_TRUE(std::holds_alternative<SingleInstance::AlreadyRunning>(second));
    EXPECT_TRUE(std::get<SingleInstance::AlreadyRunning>(second).delivered);

    // Nothing runs off the main thread: the callback waits in the main thread's queue.
    EXPECT_TRUE(received.messages.empty());
    // Pumps the main thread's queue until the predicate holds; the assertion requires that it
    // does.
    ASSERT_TRUE(main.run_until([&] { return !received.messages.empty(); }));
    ASSERT_EQ(received.messages.size(), 1u);
    EXPECT_EQ(received.messages[0].args, args);
    // The working directory is the second start's current directory, which here is the same
    // process's.
    EXPECT_EQ(received.messages[0].working_dir, std::filesystem::current_path().string());
    EXPECT_TRUE(received.on_main[0]);
    EXPECT_TRUE(unused.messages.empty());

    // Every later start is delivered too, each once.
    auto third = SingleInstance::acquire(paths, {"third"}, main, recorder(unused, main));
    ASSERT_TRUE(std::holds_alternative<SingleInstance::AlreadyRunning>(third));
    ASSERT_TRUE(main.run_until([&] { return received.messages.size() == 2; }));
    EXPECT_EQ(received.messages[1].args, std::vector<std::string>{"third"});
}

TEST_F(SingleInstanceTest, ReleaseLetsARestartedProcessTakeOver)
{
    auto first = expect_first(SingleInstance::acquire(paths, {}, main, recorder(received, main)));
    ASSERT_TRUE(first);
    // Release removes the socket file, and the second call finds nothing left to do.
    first->release();
    first->release();  // idempotent
    EXPECT_FALSE(std::filesystem::exists(paths.socket));

    auto restarted = expect_first(SingleInstance::acquire(paths, {}, main, recorder(received, main)));
    ASSERT_TRUE(restarted);
    auto second = SingleInstance::acquire(paths, {"again"}, main, recorder(received, main));
    ASSERT_TRUE(std::holds_alternative<SingleInstance::AlreadyRunning>(second));
    EXPECT_TRUE(std::get<SingleInstance::AlreadyRunning>(second).delivered);
    first.reset();  // the old guard's destructor must not touch the new owner's socket
    EXPECT_TRUE(std::filesystem::exists(paths.socket));
}

TEST_F(SingleInstanceTest, SocketLeftByAKilledInstanceIsTakenOver)
{
    // The child reports through this pipe whether it became the first instance.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The forked child owns the guard in its own process, just as a separate run of the program
    // would.
    if (child == 0) {
        QueuedMainThread child_main;
        auto outcome = SingleInstance::acquire(paths, {}, child_main, [](HandOver) {});
        const char state = std::holds_alternative<std::unique_ptr<SingleInstance>>(outcome) ? 'y' : 'n';
        (void)!::write(ready[1], &state, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char state = 0;
    // Blocks until the child has acquired, so the kill below happens only after its guard exists.
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(state, 'y');

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(std::filesystem::exists(paths.socket)) << "a killed instance leaves its socket file";
    ASSERT_EQ(connect_raw(paths.socket), -1) << "nobody listens on it";

    // acquire must treat the socket file no one listens on as stale and take it over.
    auto taken = expect_first(SingleInstance::acquire(paths, {}, main, recorder(received, main)));
    ASSERT_TRUE(taken);
    auto second = SingleInstance::acquire(paths, {"after crash"}, main, recorder(received, main));
    ASSERT_TRUE(std::holds_alternative<SingleInstance::AlreadyRunning>(second));
    ASSERT_TRUE(main.run_until([&] { return !received.messages.empty(); }));
    EXPECT_EQ(received.messages[0].args, std::vector<std::string>{"after crash"});
}

TEST_F(SingleInstanceTest, MalformedMessagesAreDroppedAndTheGuardKeepsServing)
{
    auto first = expect_first(SingleInstance::acquire(paths, {}, main, recorder(received, main)));
    ASSERT_TRUE(first);

    // valid is a whole frame, header included, because these bytes are written straight to the
    // socket.
    const std::string valid = *encode_hand_over({"/", {"x"}});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"garbage", std::string("\x00\x00\x00\x05hello", 9)},
        {"oversized announcement", std::string("\xff\xff\xff\xff", 4) + std::string(64, 'a')},
        {"just past the limit", std::string("\x00\x10\x00\x01", 4)},
        {"payload shorter than announced", std::string("\x00\x00\x00\x64TBH1", 8)},
        {"trailing byte", valid.substr(0, 3) + char(valid[3] + 1) + valid.substr(4) + "!"},
        {"count larger than the texts", std::string("\x00\x00\x00\x0cTBH1\x7f\xff\xff\xff\x00\x00\x00\x00", 16)},
        {"zero texts", std::string("\x00\x00\x00\x08TBH1\x00\x00\x00\x00", 12)},
        {"header cut short", std::string("\x00\x00", 2)},
    };
    // Each malformed frame goes over its own connection, and the guard must keep accepting after
    // each one.
    for (const auto& [name, bytes] : cases) {
        int fd = connect_raw(paths.socket);
        ASSERT_GE(fd, 0) << name;
        // MSG_NOSIGNAL keeps a connection the guard has already closed from raising SIGPIPE in the
        // test.
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())) << name;
        ::shutdown(fd, SHUT_WR);
        EXPECT_EQ(answer_of(fd), "") << name << ": dropped without a receipt";
    }
    // A client that connects and says nothing is dropped after the read limit...
    int silent = connect_raw(paths.socket);
    ASSERT_GE(silent, 0);
    // ...and a real second start queued behind it still gets through.
    auto second = SingleInstance::acquire(paths, {"real"}, main, recorder(received, main));
    ASSERT_TRUE(std::holds_alternative<SingleInstance::AlreadyRunning>(second));
    EXPECT_TRUE(std::get<SingleInstance::AlreadyRunning>(second).delivered);
    EXPECT_EQ(answer_of(silent), "");

    // Runs the queued callbacks; a malformed frame that slipped through would show up as a second
    // message.
    main.run_pending();
    ASSERT_EQ(received.messages.size(), 1u) << "only the well-formed hand-over reaches the callback";
    EXPECT_EQ(received.messages[0].args, std::vector<std::string>{"real"});
}

TEST_F(SingleInstanceTest, UnusableFolderIsReportedNotThrown)
{
    // A regular file stands where the folder should be, so nothing can be created under it.
    std::filesystem::create_directories(folder / "blocked");
    std::ofstream(folder / "blocked" / "file") << "x";
    auto outcome = SingleInstance::acquire(instance_paths_in(folder / "blocked" / "file", id), {}, main,
                                           recorder(received, main));
    ASSERT_TRUE(std::holds_alternative<SingleInstance::Failed>(outcome));
    EXPECT_NE(std::get<SingleInstance::Failed>(outcome).error, "");

    // With a 120-character folder name the socket path no longer fits in sockaddr_un's sun_path,
    // which must be reported as "too long".
    const std::string long_name(120, 'x');
    auto too_long = SingleInstance::acquire(instance_paths_in(folder / long_name, id), {}, main,
                                            recorder(received, main));
    ASSERT_TRUE(std::holds_alternative<SingleInstance::Failed>(too_long));
    EXPECT_NE(std::get<SingleInstance::Failed>(too_long).error.find("too long"), std::string::npos);
}

}  // namespace
}  // namespace tabro::framework
