/*
 * Implements the single-instance guard plugin and the log plugin. SingleInstancePlugin tries to
 * take the instance lock at initialize. If it gets the lock, it keeps the guard until the exit
 * event; if another instance holds it, the process exits with code 0; if the lock cannot be set
 * up, it keeps the reason and logs it at the ready event. Neither initialize here ever reports a
 * failure.
 */
#include "lib/plugins.hpp"

#include <cstdlib>

#include "framework/log_plugin.hpp"
#include "runtime/log.hpp"

namespace tabro::lib {

SingleInstancePlugin::SingleInstancePlugin(std::vector<std::string> args, Callback on_second_instance)
    : args_(std::move(args)), callback_(std::move(on_second_instance))
{
}

std::optional<std::string> SingleInstancePlugin::initialize(framework::App& app)
{
    auto paths = framework::instance_paths(app.info().identifier);
    if (!paths) {
        unguarded_ = "no folder for the instance lock";
        return std::nullopt;
    }
    auto outcome = framework::SingleInstance::acquire(
        *paths, args_, app.main_thread(), [&app, callback = callback_](framework::HandOver hand_over) {
            if (callback) callback(app, hand_over);
        });
    if (auto* guard = std::get_if<std::unique_ptr<framework::SingleInstance>>(&outcome)) {
        guard_ = std::move(*guard);
        return std::nullopt;
    }
    // std::exit(0) ends the process here, before any later plugin or window is set up.
    if (std::holds_alternative<framework::SingleInstance::AlreadyRunning>(outcome)) std::exit(0);
    // Better to run without the guard than not at all.
    unguarded_ = std::get<framework::SingleInstance::Failed>(outcome).error;
    return std::nullopt;
}

void SingleInstancePlugin::on_run_event(framework::App&, framework::RunEvent event)
{
    if (event == framework::RunEvent::ready && unguarded_)
        log::get(log::lib)->warn("single instance: {}; running without the guard", log::outside_text(*unguarded_));
    // A restarted process must be able to take over.
    if (event == framework::RunEvent::exit && guard_) guard_->release();
}

std::optional<std::string> LogPlugin::initialize(framework::App& app)
{
    framework::install_log_plugin(app.info().identifier, app.info().product_name);
    return std::nullopt;
}

}  // namespace tabro::lib
