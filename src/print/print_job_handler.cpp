/*
 * Turns a job's loose JSON fields into text facts and hands them to handle_job, together with a
 * callback that renders job.data through escpos::render_receipt at the job's columns.
 */
#include "print/print_job_handler.hpp"

#include "escpos/render.hpp"

namespace tabro::print {

boost::asio::awaitable<JobAnswer> handle_print_job(PrintServices& services, PrintJob job)
{
    JobFacts facts{
        .print_id = json_value_text(job.print_id),
        .print_id_shown = job.print_id ? job.print_id->dump() : std::string("(none)"),
        .printer_type = job.printer_type.value_or(""),
        .host = json_value_text(job.option.host),
        .port = json_value_text(job.option.port),
        .refdata = std::move(job.refdata),
    };
    auto columns = job_columns(job);
    // Captures `job` by reference; the job lives in this coroutine's frame until handle_job
    // completes.
    co_return co_await handle_job(services, std::move(facts), [&job, columns] {
        return escpos::render_receipt(job.data, columns);
    });
}

}  // namespace tabro::print
