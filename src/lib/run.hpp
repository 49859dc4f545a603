#pragma once
// The program's entry: assembles the application on the framework and runs its event loop
// on the calling (main) thread until the program ends.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app_builder.hpp"
#include "framework/message_dialog.hpp"
#include "framework/notifier.hpp"
#include "framework/opener.hpp"

namespace tabro::lib {

// What only the platform's backend can make; the executable fills it in.
struct Platform {
    framework::Backend backend;
    std::function<std::shared_ptr<framework::Notifier>(framework::App&)> notifier;
    std::function<std::shared_ptr<framework::MessageDialogs>(framework::App&)> dialogs;
    std::function<std::shared_ptr<framework::Opener>(framework::App&)> opener;
};

// `args`: the process's arguments, the program path included. Never returns: the process
// ends with the exit code the program asked for, or 101 on a fatal error.
[[noreturn]] void run(Platform platform, std::vector<std::string> args);

}  // namespace tabro::lib
