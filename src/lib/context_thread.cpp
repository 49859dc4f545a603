/*
 * Runs a context builder on a pthread of its own with a chosen stack size and waits for it. The
 * result is either the built context or a failure that says whether the thread never started or
 * the builder threw. The Job on the caller's stack is shared by address with the worker, and the
 * join orders the worker's writes before they are read.
 */
#include "lib/context_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>

#include "config/builtin.hpp"
#include "framework/app_acl.hpp"
#include "runtime/fatal.hpp"

namespace tabro::lib {
namespace {

struct Job {
    const std::function<framework::Context()>* build;
    std::optional<framework::Context> context;
    std::string error;
};

// Every exception is caught here, because one leaving the thread's start routine would end the
// program. Its description travels back in job->error.
void* run_job(void* raw)
{
    auto* job = static_cast<Job*>(raw);
    try {
        job->context.emplace((*job->build)());
    } catch (...) {
        job->error = runtime::describe(std::current_exception());
    }
    return nullptr;
}

}  // namespace

framework::Context generate_context()
{
    framework::AppInfo info{std::string(config::product_name), std::string(config::version),
                            std::string(config::app_identifier)};
    return framework::Context{std::move(info), framework::app_acl()};
}

ContextResult build_context_on_thread(const std::function<framework::Context()>& build, std::size_t stack_size)
{
    // The worker reaches job and build by address; both stay valid because this function joins
    // before it returns.
    Job job{&build, std::nullopt, {}};
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0)
        return ContextFailure{ContextFailure::Kind::thread_not_started, std::strerror(rc)};
    pthread_t thread{};
    // A rejected stack size, such as one below the system minimum, means no thread is ever
    // created.
    int rc = pthread_attr_setstacksize(&attr, stack_size);
    if (rc == 0) rc = pthread_create(&thread, &attr, run_job, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) return ContextFailure{ContextFailure::Kind::thread_not_started, std::strerror(rc)};
    pthread_setname_np(thread, "gen-context");
    pthread_join(thread, nullptr);
    // An empty context after the join means the builder threw.
    if (!job.context) return ContextFailure{ContextFailure::Kind::builder_failed, job.error};
    return std::move(*job.context);
}

}  // namespace tabro::lib
