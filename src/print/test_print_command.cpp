/*
 * Command entry for the test print. It reads kind and target from the arguments and runs
 * test_print with build_test_page. Success answers as a JSON string; failure comes back as a
 * CommandError with the text.
 */
#include "print/printer_commands.hpp"
#include "print/test_page.hpp"
#include "print/test_print.hpp"

namespace tabro::print {

boost::asio::awaitable<CommandResult> tb_test_print(PrintServices& services, nlohmann::json args)
{
    auto read = read_test_print_args(args);
    if (auto* error = std::get_if<CommandError>(&read)) co_return *error;
    auto& [kind, target] = std::get<TestPrintArgs>(read);
    auto answer = co_await test_print(services, kind, target, build_test_page);
    if (!answer.ok) co_return CommandError{std::move(answer.text)};
    co_return nlohmann::ordered_json(answer.text);
}

}  // namespace tabro::print
