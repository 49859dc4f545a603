// The executable: the entry with the GTK backend and its desktop services.

#include <memory>
#include <string>
#include <vector>

#include "framework/gtk/backend.hpp"
#include "framework/gtk/gio_opener.hpp"
#include "framework/gtk/gtk_message_dialogs.hpp"
#include "framework/gtk/libnotify_notifier.hpp"
#include "lib/run.hpp"

int main(int argc, char** argv)
{
    using namespace tabro;
    // The factories are handed on to the run and called with the App there; the notifier is named
    // after the application identifier and the dialogs are tied to its main thread.
    lib::Platform platform{
        framework::gtk::backend(),
        [](framework::App& app) -> std::shared_ptr<framework::Notifier> {
            return std::make_shared<framework::gtk::LibnotifyNotifier>(app.info().identifier);
        },
        [](framework::App& app) -> std::shared_ptr<framework::MessageDialogs> {
            return std::make_shared<framework::gtk::GtkMessageDialogs>(app.main_thread());
        },
        [](framework::App&) -> std::shared_ptr<framework::Opener> {
            return std::make_shared<framework::gtk::GioOpener>();
        },
    };
    // run never returns, so main needs no return statement; argv becomes the argument list with
    // the program path first.
    lib::run(std::move(platform), std::vector<std::string>(argv, argv + argc));
}
