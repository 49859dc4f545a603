#pragma once

#include <string>
#include <string_view>

namespace tabro::machine {

// SHA-256 of the identifier with every white-space character removed and the rest in lower
// case, as 64 lower-case hex digits. Equal identifiers that differ only in spacing or case
// give the same machine id.
std::string hash_machine_id(std::string_view identifier);

}  // namespace tabro::machine
