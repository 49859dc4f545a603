#pragma once
// Prints one print job from the page or the order server.

#include <boost/asio/awaitable.hpp>

#include "print/job_handler.hpp"
#include "print/print_job.hpp"
#include "print/print_services.hpp"

namespace tabro::print {

// Answers "Print Success", "Already printed" (both ok) or the error text.
boost::asio::awaitable<JobAnswer> handle_print_job(PrintServices& services, PrintJob job);

}  // namespace tabro::print
