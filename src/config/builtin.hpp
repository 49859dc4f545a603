#pragma once
// Every built-in value of the program, in one place. The build also fills the embedded pages
// from the #define lines below, so keep each on one line in this form.
// Our own service's hosts are fictional and under the reserved domain .example (RFC 2606).
// A test build may override a value at compile time (TABRO_BUILTIN_OVERRIDES); nothing at run
// time can change one.

#include <string_view>

#ifndef TABRO_APP_IDENTIFIER
#define TABRO_APP_IDENTIFIER "com.tabro.desktop"
#endif
#ifndef TABRO_PRODUCT_NAME
#define TABRO_PRODUCT_NAME "Tabro"
#endif
#ifndef TABRO_POS_DOMAIN
#define TABRO_POS_DOMAIN "tabropos.example"
#endif
#ifndef TABRO_BETA_URL
#define TABRO_BETA_URL "https://app.tabropos.example/"
#endif
#ifndef TABRO_LAUNCH_URL
#define TABRO_LAUNCH_URL "https://launch.tabropos.example/launch"
#endif
#ifndef TABRO_OLD_POS_URL
#define TABRO_OLD_POS_URL "https://pos.tabro-legacy.example/"
#endif
#ifndef TABRO_HELP_URL
#define TABRO_HELP_URL "https://help.tabropos.example/docs/"
#endif
#ifndef TABRO_SUPPORT_URL
#define TABRO_SUPPORT_URL "https://tabropos.example/support-tabro-client"
#endif
#ifndef TABRO_SHELL_WORD
#define TABRO_SHELL_WORD "webkit"
#endif
#ifndef TABRO_REMOTE_LOG_URL
#define TABRO_REMOTE_LOG_URL "https://logs.tabro.example/api/electron/logger"
#endif
#ifndef TABRO_CRASH_DSN
#define TABRO_CRASH_DSN ""
#endif
#ifndef TABRO_ROUTE_PROBE_PEER
#define TABRO_ROUTE_PROBE_PEER "8.8.8.8:80"
#endif
#ifndef TABRO_SIGNIN_HOSTING_SUFFIX
#define TABRO_SIGNIN_HOSTING_SUFFIX ".firebaseapp.com"
#endif
#ifndef TABRO_SIGNIN_ACCOUNT_HOST
#define TABRO_SIGNIN_ACCOUNT_HOST "accounts.google.com"
#endif
#ifndef TABRO_SIGNIN_API_HOST
#define TABRO_SIGNIN_API_HOST "apis.google.com"
#endif
// Where the settings page sends the user to add a printer: the build fills the page with the
// line of the platform it builds for (the name without its _WINDOWS or _LINUX ending).
#ifndef TABRO_PRINTER_SETUP_WINDOWS
#define TABRO_PRINTER_SETUP_WINDOWS "Add a printer in Windows first"
#endif
#ifndef TABRO_PRINTER_SETUP_LINUX
#define TABRO_PRINTER_SETUP_LINUX "Add a printer in the system's printer settings first"
#endif
#ifndef TABRO_VERSION
#define TABRO_VERSION "3.1.1"
#endif

namespace tabro::config {

inline constexpr std::string_view app_identifier = TABRO_APP_IDENTIFIER;
inline constexpr std::string_view product_name = TABRO_PRODUCT_NAME;
inline constexpr std::string_view version = TABRO_VERSION;
inline constexpr std::string_view pos_domain = TABRO_POS_DOMAIN;
inline constexpr std::string_view beta_url = TABRO_BETA_URL;
inline constexpr std::string_view launch_url = TABRO_LAUNCH_URL;
inline constexpr std::string_view old_pos_url = TABRO_OLD_POS_URL;
inline constexpr std::string_view help_url = TABRO_HELP_URL;
inline constexpr std::string_view support_url = TABRO_SUPPORT_URL;
inline constexpr std::string_view shell_word = TABRO_SHELL_WORD;
inline constexpr std::string_view remote_log_url = TABRO_REMOTE_LOG_URL;
inline constexpr std::string_view crash_dsn = TABRO_CRASH_DSN;
inline constexpr std::string_view route_probe_peer = TABRO_ROUTE_PROBE_PEER;
inline constexpr std::string_view signin_hosting_suffix = TABRO_SIGNIN_HOSTING_SUFFIX;
inline constexpr std::string_view signin_account_host = TABRO_SIGNIN_ACCOUNT_HOST;
inline constexpr std::string_view signin_api_host = TABRO_SIGNIN_API_HOST;

}  // namespace tabro::config
