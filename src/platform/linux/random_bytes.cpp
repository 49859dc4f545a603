/*
 * Fills a buffer from the kernel's random source with getrandom.
 */
#include "platform/random_bytes.hpp"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace tabro::platform {

std::optional<std::string> fill_random(std::span<std::byte> buffer)
{
    std::size_t filled = 0;
    // getrandom can return fewer bytes than asked, so it is called until the buffer is full.
    while (filled < buffer.size()) {
        const ssize_t got = getrandom(buffer.data() + filled, buffer.size() - filled, 0);
        if (got < 0) {
            // A call interrupted by a signal is retried.
            if (errno == EINTR) continue;
            return std::system_category().message(errno);
        }
        filled += static_cast<std::size_t>(got);
    }
    return std::nullopt;
}

}  // namespace tabro::platform
