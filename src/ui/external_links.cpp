/*
 * Looks up the application's opener and passes it the address, returning an error text when no
 * opener exists.
 */
#include "ui/external_links.hpp"

#include "framework/opener.hpp"

namespace tabro::ui {

std::optional<std::string> open_external_link(framework::App& app, std::string_view url)
{
    auto opener = app.state<framework::Opener>();
    if (!opener) return std::string("no opener available");
    return framework::open_external_link(*opener, url);
}

}  // namespace tabro::ui
