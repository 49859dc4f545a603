#pragma once
// Order pop-up windows: one page of the POS service, optionally above other windows.

#include <boost/asio/awaitable.hpp>

#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/window.hpp"
#include "ui/allowed_addresses.hpp"

namespace tabro::ui {

inline constexpr const char* popup_label_prefix = "popup-";

// Opens an https address in a new window labelled "popup-<n>". Other addresses are ignored
// (a non-https one with a warn line); a failed build is logged. Reports nothing. Any thread
// but the main one is expected (the build waits for the main thread).
void open_order_popup(framework::App& app, std::string title, std::string url, double width, double height,
                      bool on_top);

// The inner size a pop-up gets: width within 240..1600, height within 200..1200.
framework::Size popup_size(double width, double height);

// What a pop-up opened on `home_host` shows itself: its own host, and data, blob and about
// addresses.
std::vector<AllowedAddress> popup_addresses(const std::string& home_host);

// A pop-up's navigation handler (main thread): its own host and data/blob/about addresses stay;
// a POS address goes to the main window and the pop-up closes (through close_window_task);
// anything else goes to the default handler.
framework::NavigationDecision popup_navigation_policy(framework::App& app, const std::string& home_host,
                                                      const std::string& label, const std::string& url);

// Closes the window with this label, when there is one. Never waits.
boost::asio::awaitable<void> close_window_task(framework::App& app, std::string label);

}  // namespace tabro::ui
