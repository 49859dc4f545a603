/*
 * Replaces a file so that readers see either the old content or the new, never a mix.
 * write_file_atomically resolves symbolic links, writes into an unnamed temporary file in the
 * target's folder (or a named one where O_TMPFILE is refused), copies the old permission bits,
 * flushes to disk, gives the file a temporary name, renames it over the target and flushes the
 * folder. A TempFile owns the descriptor and any temporary name, so every early return closes it
 * and unlinks what was written. Temporary names carry the writer's process id, which lets
 * remove_stale_temp_files tell a dead writer's leftovers from a running writer's file.
 */
#include "config/atomic_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <system_error>

namespace tabro::config {
namespace {

std::string os_error(int code)
{
    return std::system_category().message(code);
}

// Closes the descriptor and removes the temporary file unless it was renamed into place.
class TempFile {
public:
    TempFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    // On an early return from write_file_atomically the temporary name is still set and is
    // unlinked here; an unnamed file has an empty path, so closing it is all that is needed.
    ~TempFile()
    {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    // Closes now, to see the error that a delayed write-back may report.
    int close()
    {
        // Setting fd_ to -1 keeps the destructor from closing the same descriptor a second time.
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }
    void named(std::filesystem::path path) { path_ = std::move(path); }
    // After the rename the temporary name no longer exists, so clearing it keeps the destructor
    // from unlinking under that name.
    void renamed() { path_.clear(); }

private:
    int fd_;
    std::filesystem::path path_;
};

std::filesystem::path folder_of(const std::filesystem::path& file)
{
    // A bare name such as "settings.json" has no parent, and "." lets open and directory_iterator
    // use the working directory.
    return file.has_parent_path() ? file.parent_path() : ".";
}

std::string temp_prefix(const std::filesystem::path& target)
{
    // For a target "settings.json" this gives ".settings.json.tmp-", the prefix that
    // remove_stale_temp_files looks for.
    return "." + target.filename().string() + ".tmp-";
}

// Names unique within this process and, through the process id, among processes.
std::filesystem::path next_temp_name(const std::filesystem::path& target)
{
    // One counter is shared by all calls and threads; fetch_add hands out distinct numbers, e.g.
    // ".settings.json.tmp-4211-0", then "-1".
    static std::atomic<unsigned> counter{0};
    return folder_of(target) /
           (temp_prefix(target) + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
}

std::optional<TempFile> create_named(const std::filesystem::path& target, std::string& error)
{
    // O_EXCL fails with EEXIST when the name is taken, so the loop tries the next counter value;
    // after 100 taken names EEXIST is reported.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path path = next_temp_name(target);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return std::optional<TempFile>(std::in_place, fd, std::move(path));
        if (errno != EEXIST) {
            error = os_error(errno);
            return std::nullopt;
        }
    }
    error = os_error(EEXIST);
    return std::nullopt;
}

// A file without a name in the target's folder, so that a kill while it is written leaves
// nothing behind; a named one where the file system cannot make that.
std::optional<TempFile> create_temp(const std::filesystem::path& target, std::string& error)
{
    const int fd = ::open(folder_of(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return std::optional<TempFile>(std::in_place, fd, std::filesystem::path());
    // These three errors lead to the named fallback; any other, such as a missing folder, is
    // returned as the error.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        error = os_error(errno);
        return std::nullopt;
    }
    return create_named(target, error);
}

// Gives a finished unnamed file its temporary name for the rename; it holds a name only for
// the moment between the two.
std::optional<std::string> name_temp(TempFile& temp, const std::filesystem::path& target)
{
    // A file from the named fallback already has its name.
    if (!temp.path().empty()) return std::nullopt;
    const std::string self = "/proc/self/fd/" + std::to_string(temp.fd());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path path = next_temp_name(target);
        // AT_SYMLINK_FOLLOW makes linkat follow the /proc entry to the open file itself, which
        // gives the unnamed file a name.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp.named(std::move(path));
            return std::nullopt;
        }
        if (errno != EEXIST) return os_error(errno);
    }
    return os_error(EEXIST);
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            // A write cut short by a signal is retried, and a partial write is continued from
            // where it stopped.
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Makes the rename itself durable; a failure here loses nothing that was there before.
void sync_folder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::optional<std::filesystem::path> resolve_links(const std::filesystem::path& file, std::string& error)
{
    std::filesystem::path path = file;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(path, ec);
        // A path that does not exist is accepted, so a new file or the target of a dangling link
        // comes back as it is.
        if (ec && ec != std::errc::no_such_file_or_directory) {
            error = ec.message();
            return std::nullopt;
        }
        if (!std::filesystem::is_symlink(status)) return path;
        const std::filesystem::path link = std::filesystem::read_symlink(path, ec);
        if (ec) {
            error = ec.message();
            return std::nullopt;
        }
        // A relative link counts from the link's own folder: "/c/settings.json" pointing to
        // "../x/s.json" becomes "/c/../x/s.json".
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    error = os_error(ELOOP);
    return std::nullopt;
}

std::optional<std::string> write_file_atomically(const std::filesystem::path& file, std::string_view bytes)
{
    std::string error;
    const auto target = resolve_links(file, error);
    if (!target) return error;

    auto temp = create_temp(*target, error);
    if (!temp) return error;

    struct stat old {};
    // Only an existing target passes on its bits; 07777 keeps the permission, setuid, setgid and
    // sticky bits and drops the file-type bits.
    if (::stat(target->c_str(), &old) == 0 && ::fchmod(temp->fd(), old.st_mode & 07777) != 0) return os_error(errno);
    if (!write_all(temp->fd(), bytes)) return os_error(errno);
    // The content must be on disk before the rename makes the name point to it, or a crash could
    // leave the new name with empty content.
    if (::fsync(temp->fd()) != 0) return os_error(errno);
    // Named only after the flush; a kill between this and the rename leaves a named file for
    // remove_stale_temp_files.
    if (auto error = name_temp(*temp, *target)) return error;
    if (temp->close() != 0) return os_error(errno);
    if (::rename(temp->path().c_str(), target->c_str()) != 0) return os_error(errno);
    temp->renamed();
    // The new content is already in place, so a failure to sync the folder is not reported.
    sync_folder(folder_of(*target));
    return std::nullopt;
}

void remove_stale_temp_files(const std::filesystem::path& file)
{
    std::string error;
    const auto target = resolve_links(file, error);
    if (!target) return;
    const std::string prefix = temp_prefix(*target);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_of(*target), ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix)) continue;
        // ".<name>.tmp-<process id>-<counter>": only a writer that is gone is removed.
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        pid_t pid = 0;
        // For ".settings.json.tmp-4211-0" the rest is "4211-0": pid 4211, and end must stop on the
        // '-' before the counter.
        const auto [end, parsed] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        if (parsed != std::errc{} || end == rest.data() + rest.size() || *end != '-' || pid <= 0) continue;
        // Signal 0 only checks for the process; EPERM means it exists under another user, so only
        // ESRCH removes the file.
        if (::kill(pid, 0) != 0 && errno == ESRCH) ::unlink(entry.path().c_str());
    }
}

}  // namespace tabro::config
