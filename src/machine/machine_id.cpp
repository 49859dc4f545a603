/*
 * Chooses this run's machine id from three sources in order: the hashed OS identifier, the id
 * stored in the configuration folder, then a new hashed random UUID written there. The OS id and
 * randomness come through MachineIdSources, so tests can supply their own.
 */
#include "machine/machine_id.hpp"

#include <array>
#include <fstream>
#include <stdexcept>

#include "machine/hash_machine_id.hpp"
#include "machine/uuid.hpp"
#include "platform/os_machine_id.hpp"
#include "platform/random_bytes.hpp"
#include "runtime/log.hpp"
#include "text/text_file.hpp"
#include "text/unicode_text.hpp"

namespace tabro::machine {
namespace {

std::string new_random_id(const MachineIdSources& sources)
{
    std::array<std::byte, 16> bytes{};
    if (auto error = sources.random(bytes))
        throw std::runtime_error("could not retrieve random bytes for uuid: " + *error);
    // Hashed as well, so a random id has the same 64-hex-digit form as one from the OS.
    return hash_machine_id(uuid_v4_text(bytes));
}

// Failures are ignored: the id still serves this run.
void store_id(const std::filesystem::path& folder, const std::filesystem::path& file, const std::string& id)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << id;
}

}  // namespace

MachineIdSources os_sources()
{
    return {platform::read_os_machine_id, platform::fill_random};
}

std::string load_machine_id(const std::optional<std::filesystem::path>& config_folder,
                            const MachineIdSources& sources)
{
    if (auto os_id = sources.os_id()) {
        const std::string_view trimmed = text::trim_white_space(*os_id);
        // An OS id of only white space counts as absent and falls through to the file.
        if (!trimmed.empty()) return hash_machine_id(trimmed);
    }

    std::optional<std::filesystem::path> file;
    if (config_folder) file = *config_folder / machine_id_file_name;
    if (file) {
        // A stored id is returned as read, trimmed but not hashed again.
        if (auto stored = text::read_trimmed_text_file(*file)) return *stored;
    }

    std::string id = new_random_id(sources);
    // Without a configuration folder the id is used but not kept, so the next run makes a new one.
    if (file) store_id(*config_folder, *file, id);
    log::get(log::machine)->warn("machine id: OS id unavailable, using a stored random id");
    return id;
}

}  // namespace tabro::machine
