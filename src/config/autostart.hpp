#pragma once

#include "config/settings.hpp"
#include "framework/login_item.hpp"
#include "runtime/locked.hpp"

namespace tabro::config {

// Brings the sign-in entry in line with the "autostart" setting. A failure is logged, never
// reported: the setting stays as the user chose it. The caller must not hold the settings
// lock (it is taken here just to read the flag).
void apply_autostart(runtime::Locked<Settings>& settings, framework::LoginItem& login_item);

}  // namespace tabro::config
