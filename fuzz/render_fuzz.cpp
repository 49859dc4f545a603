// Fuzz target for the printing input path: any bytes are parsed as JSON, read as a print job
// and rendered, the way the page and the order server reach the renderer. Built with clang's
// libFuzzer by scripts/run-fuzz.sh; aborts on any broken invariant.

#include "escpos/limits.hpp"
#include "escpos/render.hpp"
#include "print/print_job.hpp"
#include "print/test_page.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

namespace {

using nlohmann::json;

void require(bool ok)
{
    if (!ok) std::abort();
}

void render_checked(const std::vector<json>& commands, std::optional<unsigned> columns)
{
    const auto bytes = tabro::escpos::render_escpos(commands, columns);
    require(bytes.size() <= tabro::escpos::max_output_bytes);
    // Pure: the same list gives the same bytes.
    require(tabro::escpos::render_escpos(commands, columns) == bytes);
}

void fuzz_job(json value)
{
    auto read = tabro::print::read_print_job(std::move(value));
    if (auto* error = std::get_if<std::string>(&read)) {
        require(!error->empty());
        return;
    }
    const auto& job = std::get<tabro::print::PrintJob>(read);
    (void)tabro::print::json_value_text(job.print_id);
    (void)tabro::print::json_value_text(job.option.host);
    (void)tabro::print::json_value_text(job.option.port);
    const auto columns = tabro::print::job_columns(job);
    require(!columns || (*columns >= 16 && *columns <= 96));
    render_checked(job.data, columns);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    json value = json::parse(data, data + size, nullptr, false);
    if (value.is_discarded()) return 0;

    if (value.is_array()) {
        const auto& list = value.get_ref<const json::array_t&>();
        render_checked(list, std::nullopt);
        render_checked(list, 32);
        std::vector<std::string> lines;
        for (const auto& element : list) {
            if (element.is_string()) lines.push_back(element.get<std::string>());
        }
        const auto page = tabro::print::build_test_page(lines);
        require(page.size() >= 2 && page[0] == 0x1B && page[1] == 0x40);
    }
    fuzz_job(std::move(value));
    return 0;
}
