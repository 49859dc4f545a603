#pragma once
// Notifications through libnotify (the freedesktop notification service), under the
// application identifier as the application name.

#include "framework/notifier.hpp"
#include "runtime/main_thread.hpp"

#include <string>

namespace tabro::framework::gtk {

class LibnotifyNotifier final : public Notifier {
public:
    // `main` must outlive the notifier.
    LibnotifyNotifier(std::string app_name, runtime::MainThread& main);

    // Runs on the main thread (inline when called there); another thread waits for it at most
    // the main-thread limit.
    std::optional<std::string> notify(std::string title, std::string body) override;

private:
    std::string app_name_;
    runtime::MainThread& main_;
};

}  // namespace tabro::framework::gtk
