/*
 * Derives text from a printer target: the key that picks its send lock, the key under which its
 * last outcome is stored, and the label shown with that outcome. A system printer with a blank
 * name stands for the default printer.
 */
#include "print/printer_target.hpp"

#include "text/lower_case.hpp"
#include "text/unicode_text.hpp"

namespace tabro::print {
namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

bool names_default_printer(const SystemPrinterName& printer)
{
    // Blank means empty or white space only.
    return text::trim_white_space(printer.name).empty();
}

}  // namespace

std::string address_text(const NetworkPrinter& printer)
{
    return printer.ip + ":" + std::to_string(printer.port);
}

std::string printer_key(const PrinterTarget& target)
{
    // Keeps the name as given, so "Office" and "office" get separate locks.
    return std::visit(Overloaded{
                          [](const NetworkPrinter& p) { return "net:" + address_text(p); },
                          [](const SystemPrinterName& p) { return "sys:" + p.name; },
                          [](const UnsupportedPrinter& p) { return "x:" + p.printer_type; },
                      },
                      target);
}

std::string result_key(const PrinterTarget& target)
{
    return std::visit(Overloaded{
                          [](const NetworkPrinter& p) { return "net:" + address_text(p); },
                          [](const SystemPrinterName& p) {
                              // Unlike printer_key, this folds the name to lower case and maps
                              // every blank name to "sys:", so "Office" and "OFFICE" share one
                              // record.
                              return names_default_printer(p) ? std::string("sys:") : "sys:" + text::to_lower_full(p.name);
                          },
                          [](const UnsupportedPrinter&) { return std::string(); },
                      },
                      target);
}

std::string result_label(const PrinterTarget& target)
{
    return std::visit(Overloaded{
                          [](const NetworkPrinter& p) { return address_text(p); },
                          [](const SystemPrinterName& p) {
                              return names_default_printer(p) ? std::string("Default printer") : p.name;
                          },
                          [](const UnsupportedPrinter& p) { return p.printer_type; },
                      },
                      target);
}

}  // namespace tabro::print
