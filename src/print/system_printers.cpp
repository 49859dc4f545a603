/*
 * Lists the installed printers through the spooler, resolves a requested name against that list,
 * and sends one RAW job. spool_raw_job lists and resolves again on every call, so a printer
 * installed or renamed since an earlier listing is still found.
 */
#include "print/system_printers.hpp"

#include "config/builtin.hpp"
#include "text/ascii.hpp"
#include "text/unicode_text.hpp"

namespace tabro::print {

std::vector<SystemPrinter> list_system_printers(platform::PrintSpooler& spooler)
{
    auto installed = spooler.installed_printers();
    std::vector<SystemPrinter> printers;
    printers.reserve(installed.size());
    for (auto& p : installed)
        printers.push_back({.name = p.name, .display_name = p.name, .is_default = p.is_default});
    return printers;
}

std::variant<std::string, std::string> resolve_printer_name(
    const std::vector<SystemPrinter>& printers, std::string_view given)
{
    using Answer = std::variant<std::string, std::string>;
    auto name = text::trim_white_space(given);
    if (name.empty()) {
        for (const auto& p : printers)
            if (p.is_default) return Answer(std::in_place_index<0>, p.name);
        return Answer(std::in_place_index<1>, "No default printer is set on this computer");
    }
    for (const auto& p : printers)
        if (p.name == name) return Answer(std::in_place_index<0>, p.name);
    // The case-insensitive pass runs only after the exact pass fails. With printers "Bar" and
    // "BAR", the given "BAR" therefore picks "BAR", not the earlier "Bar".
    for (const auto& p : printers)
        if (text::ascii_iequal(p.name, name)) return Answer(std::in_place_index<0>, p.name);
    return Answer(std::in_place_index<1>, "Printer \"" + std::string(name) + "\" is not installed on this computer");
}

SendResult spool_raw_job(platform::PrintSpooler& spooler, const std::string& name, std::span<const std::uint8_t> bytes)
{
    auto resolved = resolve_printer_name(list_system_printers(spooler), name);
    if (resolved.index() == 1) return SendResult::failure(std::get<1>(std::move(resolved)), true);

    auto failure = spooler.print_raw(std::get<0>(resolved), std::string(config::product_name), bytes);
    if (!failure) return SendResult::success();
    using platform::SpoolStep;
    const char* step = failure->step == SpoolStep::open_printer ? "Opening the printer"
                       : failure->step == SpoolStep::start_job  ? "Starting the print job"
                                                                : "Sending to the printer";
    // nothing_sent is true when opening the printer or starting the job failed, and false only for
    // the send step, where some bytes may already have reached the printer.
    return SendResult::failure(std::string(step) + " failed (" + failure->system_text + ")",
                               failure->step != SpoolStep::send);
}

}  // namespace tabro::print
