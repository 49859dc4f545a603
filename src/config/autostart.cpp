/*
 * Reads the autostart flag under the settings lock, which is released at the end of that
 * statement, then asks the login item to match it and logs a refusal as a warning.
 */
#include "config/autostart.hpp"

#include "runtime/log.hpp"

namespace tabro::config {

void apply_autostart(runtime::Locked<Settings>& settings, framework::LoginItem& login_item)
{
    const bool enabled = settings.lock()->autostart;
    if (auto error = login_item.set_enabled(enabled))
        log::get(log::lib)->warn("autostart: {}", log::outside_text(*error));
}

}  // namespace tabro::config
