#pragma once
// Where one print goes, and the texts that name that printer.

#include <cstdint>
#include <string>
#include <variant>

namespace tabro::print {

struct NetworkPrinter {
    std::string ip;  // any host text; passed to the connect step unchanged
    std::uint16_t port = 9100;
};

struct SystemPrinterName {
    std::string name;  // empty or blank: the computer's default printer
};

struct UnsupportedPrinter {
    std::string printer_type;
};

using PrinterTarget = std::variant<NetworkPrinter, SystemPrinterName, UnsupportedPrinter>;

inline constexpr std::uint16_t default_network_port = 9100;

// "ip:port" of a network printer: the text that is connected to and shown in its errors.
std::string address_text(const NetworkPrinter& printer);

// Keys the per-printer lock: "net:ip:port", "sys:" + name as given, "x:" + type.
std::string printer_key(const PrinterTarget& target);

// Keys the last-outcome record: like printer_key, but "sys:" + the name in lower case, and
// "sys:" alone for the default printer. Empty for an unsupported type, which is not recorded.
std::string result_key(const PrinterTarget& target);

// How the record shows the printer: the address, the name, or "Default printer".
std::string result_label(const PrinterTarget& target);

}  // namespace tabro::print
