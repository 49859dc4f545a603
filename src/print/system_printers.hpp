#pragma once
// The printers installed in the system: the list the pages see, and one RAW job to one of them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/print_spooler.hpp"
#include "print/send_result.hpp"

namespace tabro::print {

struct SystemPrinter {
    std::string name;
    std::string display_name;  // always the name
    std::string description;   // always empty
    std::uint32_t status = 0;  // always 0
    bool is_default = false;
    std::string kind = "system";
};

// Blocking: for the blocking pool. Empty when the system cannot list its printers.
std::vector<SystemPrinter> list_system_printers(platform::PrintSpooler& spooler);

// The installed name a given name stands for: blank means the default printer; otherwise an
// exact match, then one that differs only in the case of ASCII letters. The error text when
// there is none.
std::variant<std::string, std::string> resolve_printer_name(
    const std::vector<SystemPrinter>& printers, std::string_view given);

// Blocking: prints one RAW document named "Tabro" on the named printer (resolved afresh).
SendResult spool_raw_job(platform::PrintSpooler& spooler, const std::string& name, std::span<const std::uint8_t> bytes);

}  // namespace tabro::print
