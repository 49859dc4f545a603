/*
 * Implements the one-instance guard: acquire takes an exclusive flock on the lock file; the winner
 * binds a user-only Unix socket and starts a listener thread, while a loser connects and sends its
 * hand-over frame. The listener polls the socket together with a stop pipe, and serves each
 * accepted connection in turn: it checks the user, reads a header and payload under one deadline,
 * decodes them, posts the result to the main thread and writes a one-byte receipt. release stops
 * and joins that thread, then removes the socket before closing the lock.
 */
#include "framework/single_instance.hpp"

#include "config/paths.hpp"
#include "framework/xdg_paths.hpp"
#include "runtime/fatal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace tabro::framework {
namespace {

using Clock = std::chrono::steady_clock;

// A client gets this long to send its whole message; a silent or slow one cannot hold up the
// next start for longer.
constexpr auto read_limit = std::chrono::seconds(2);
// How long a second start waits for the running instance's receipt.
constexpr auto receipt_limit = std::chrono::seconds(5);
// How long a second start keeps trying to reach an instance that holds the lock but is not
// listening yet (both started at the same moment).
constexpr auto connect_limit = std::chrono::seconds(3);
// The one byte written back after a hand-over is posted; hand_over counts only this exact value as
// delivery.
constexpr char receipt = 0x06;

std::string os_error(std::string_view what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

// Closes its descriptor on destruction unless release() gave it away, so every early return in
// acquire closes what was opened so far.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

bool fill_address(const std::filesystem::path& path, sockaddr_un& address)
{
    const std::string& p = path.native();
    address = {};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating NUL, so a path of sizeof(sun_path) bytes is
    // already refused.
    if (p.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, p.c_str(), p.size() + 1);
    return true;
}

bool peer_is_same_user(int fd)
{
    ucred cred{};
    socklen_t size = sizeof(cred);
    // A failing credential query counts as another user, so the connection is not served.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
    return cred.uid == getuid();
}

int remaining_ms(Clock::time_point deadline)
{
    // Clamped at zero so a passed deadline makes poll return at once; a negative time-out would
    // make poll wait without limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads exactly `size` bytes before the deadline; false on end of stream, error or time-out.
bool read_exact(int fd, void* buffer, std::size_t size, Clock::time_point deadline)
{
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        pollfd p{fd, POLLIN, 0};
        // Polling before each recv bounds the whole read by one deadline, so a peer trickling
        // bytes still runs out at the limit.
        int ready = ::poll(&p, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t got = ::recv(fd, out, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into a failed send instead of a SIGPIPE that would
        // end the process.
        ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Connects to the running instance, retrying while it is still setting up its socket.
Fd connect_to_running(const sockaddr_un& address)
{
    const auto deadline = Clock::now() + connect_limit;
    while (true) {
        Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (fd.get() < 0) return Fd();
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return fd;
        const int error = errno;
        // Only errors of a socket file not there yet or not accepting yet are retried, every 100
        // ms until connect_limit; any other error gives up at once.
        if ((error != ENOENT && error != ECONNREFUSED && error != EAGAIN) || Clock::now() >= deadline) return Fd();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool hand_over(const sockaddr_un& address, std::vector<std::string> args)
{
    HandOver message;
    std::error_code ec;
    // An unreadable working directory leaves working_dir empty instead of failing the hand-over.
    auto cwd = std::filesystem::current_path(ec);
    if (!ec) message.working_dir = cwd.string();
    message.args = std::move(args);
    auto frame = encode_hand_over(message);
    if (!frame) return false;

    Fd fd = connect_to_running(address);
    // Another user's process behind our socket name gets nothing of ours.
    if (fd.get() < 0 || !peer_is_same_user(fd.get())) return false;
    if (!write_all(fd.get(), *frame)) return false;
    char answer = 0;
    // True only when the receipt byte arrives within receipt_limit; a closed connection, a
    // time-out or any other byte gives false.
    return read_exact(fd.get(), &answer, 1, Clock::now() + receipt_limit) && answer == receipt;
}

}  // namespace

InstancePaths instance_paths_in(const std::filesystem::path& folder, std::string_view identifier)
{
    // For identifier "app" and a user name "x" this gives app-x.sock and app-x.lock in the folder.
    const std::string base = std::string(identifier) + "-" + user_name_for_files();
    return {folder / (base + ".sock"), folder / (base + ".lock")};
}

std::optional<InstancePaths> instance_paths(std::string_view identifier)
{
    if (auto run = config::runtime_dir()) return instance_paths_in(*run, identifier);
    if (auto config = config_home()) return instance_paths_in(*config / std::string(identifier), identifier);
    return std::nullopt;
}

SingleInstance::Outcome SingleInstance::acquire(const InstancePaths& paths, std::vector<std::string> args,
                                                runtime::MainThread& main, Callback on_second_start)
{
    sockaddr_un address{};
    if (!fill_address(paths.socket, address)) return Failed{"socket path too long: " + paths.socket.string()};

    std::error_code ec;
    std::filesystem::create_directories(paths.socket.parent_path(), ec);
    if (ec) return Failed{"cannot create " + paths.socket.parent_path().string() + ": " + ec.message()};

    // O_NOFOLLOW refuses a symbolic link at the lock path; the file is used only for its flock,
    // never read.
    Fd lock(::open(paths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0) return Failed{os_error("cannot open " + paths.lock.string(), errno)};
    // Non-blocking, so a second start never waits: EWOULDBLOCK means another process holds the
    // lock and receives the hand-over instead.
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return AlreadyRunning{hand_over(address, std::move(args))};
        return Failed{os_error("cannot lock " + paths.lock.string(), errno)};
    }

    // We hold the lock, so whatever socket file is there was left by an instance that is gone.
    if (::unlink(paths.socket.c_str()) != 0 && errno != ENOENT)
        return Failed{os_error("cannot remove " + paths.socket.string(), errno)};
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0) return Failed{os_error("socket", errno)};
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return Failed{os_error("cannot bind " + paths.socket.string(), errno)};
    // Between bind and chmod the file carries the umask's rights; the peer check on every
    // connection covers that moment.
    if (::chmod(paths.socket.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(listener.get(), 8) != 0) {
        // errno is saved before unlink can overwrite it.
        const int error = errno;
        ::unlink(paths.socket.c_str());
        return Failed{os_error("cannot listen on " + paths.socket.string(), error)};
    }
    // Writing to this pipe's other end is how release wakes the listener's poll.
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0) {
        const int error = errno;
        ::unlink(paths.socket.c_str());
        return Failed{os_error("pipe", error)};
    }
    // The descriptors leave their Fd owners only here, after every step succeeded.
    return std::unique_ptr<SingleInstance>(new SingleInstance(paths, lock.release(), listener.release(), stop[0],
                                                              stop[1], main, std::move(on_second_start)));
}

SingleInstance::SingleInstance(InstancePaths paths, int lock_fd, int listen_fd, int stop_read, int stop_write,
                               runtime::MainThread& main, Callback callback)
    : paths_(std::move(paths)),
      lock_fd_(lock_fd),
      listen_fd_(listen_fd),
      stop_read_(stop_read),
      stop_write_(stop_write),
      main_(main),
      callback_(std::move(callback))
{
    // Started last, once every field is set, since listen_loop reads them; an exception from it is
    // reported as fatal instead of escaping the thread.
    listener_ = std::thread([this] {
        try {
            listen_loop();
        } catch (...) {
            runtime::report_fatal(std::current_exception(), "single-instance listener");
        }
    });
}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::release()
{
    // One byte makes the stop end readable, which listen_loop checks before accepting; a serve
    // already running finishes first, bounded by read_limit.
    if (listener_.joinable()) {
        const char stop = 1;
        while (::write(stop_write_, &stop, 1) < 0 && errno == EINTR) {
        }
        listener_.join();
    }
    // listen_fd_ is set to -1 here and listener_ is no longer joinable after the join, so a second
    // call does nothing.
    if (listen_fd_ >= 0) {
        // Removed while the lock is still ours, so it can only be our own socket file.
        ::unlink(paths_.socket.c_str());
        ::close(listen_fd_);
        listen_fd_ = -1;
    }
    // The lock is closed last, so no new instance can take it while the old socket file still
    // exists.
    for (int* fd : {&stop_read_, &stop_write_, &lock_fd_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void SingleInstance::listen_loop()
{
    while (true) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_read_, POLLIN, 0}};
        // No time-out: only a client or the stop pipe wakes the loop, and any poll error other
        // than EINTR ends listening.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0) continue;
        // Connections are served one at a time on this thread, so a slow client delays the next by
        // at most read_limit.
        Fd connection(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.get() >= 0) {
            serve(connection.get());
        } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // The pending client stays queued and poll keeps waking us: pause instead of spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

void SingleInstance::serve(int connection)
{
    // Checked on this side too, because another user could connect between bind and chmod.
    if (!peer_is_same_user(connection)) return;
    const auto deadline = Clock::now() + read_limit;
    std::array<unsigned char, hand_over_header_size> header{};
    if (!read_exact(connection, header.data(), header.size(), deadline)) return;
    auto size = hand_over_payload_size(header);
    // A header without a usable size drops the connection with no receipt, as do the later
    // failures.
    if (!size) return;
    std::string payload(*size, '\0');
    if (!read_exact(connection, payload.data(), payload.size(), deadline)) return;
    auto message = decode_hand_over(payload);
    if (!message) return;
    // The callback is copied into the task, and the receipt follows the post, so a confirmed
    // hand-over is already queued for the main thread.
    main_.post([callback = callback_, message = std::move(*message)]() mutable { callback(std::move(message)); });
    // A failed receipt write is ignored; the hand-over stays posted even though the other side
    // reports it undelivered.
    write_all(connection, std::string_view(&receipt, 1));
}

}  // namespace tabro::framework
