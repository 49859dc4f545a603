#pragma once
// The identity of this computer toward the POS service, the order server and the logs.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace tabro::machine {

inline constexpr const char* machine_id_file_name = "machine-id";

// Where the identity comes from; the program uses the operating system's, tests their own.
struct MachineIdSources {
    // The installation's identifier, or nothing when unavailable.
    std::function<std::optional<std::string>()> os_id;
    // Fills the buffer with random bytes, or gives the error text.
    std::function<std::optional<std::string>(std::span<std::byte>)> random;
};

MachineIdSources os_sources();

// The machine id of this run: the hash of the OS identifier when there is one; otherwise the
// id kept in "machine-id" in the configuration folder, or a new random one stored there.
// Never fails, except when the random source does (a std::runtime_error, fatal for setup).
std::string load_machine_id(const std::optional<std::filesystem::path>& config_folder,
                            const MachineIdSources& sources = os_sources());

}  // namespace tabro::machine
