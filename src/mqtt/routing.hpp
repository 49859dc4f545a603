#pragma once
// What an order-server message means, decided by its topic alone: a print job, a new order,
// a notification for this machine, or an instruction to reload or restart. Every JSON message
// is also told to the main window's page.

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <string>

#include "mqtt/mqtt_services.hpp"
#include "print/print_job.hpp"

namespace tabro::mqtt {

// Runs on the link's loop thread, one message at a time; print jobs go on in tasks of their
// own. A retained message (one the broker kept and hands to every new subscription) is told
// to the page like any other, but its reload or restart instruction is not carried out.
void route_order_message(MqttServices& services, const std::string& topic, const std::string& payload, bool retained);

// A new order's pop-up address: a trusted "/api/order/notification" address without a "ui"
// pair gets "ui=2" appended; any other text is returned unchanged.
std::string order_popup_url(const std::string& url);

// The message's "url" text, empty when missing or not a string.
std::string message_url(const nlohmann::json& message);

// One print job from the order server; the handler's answer is not used. The print services
// outlive every task (the program never releases them).
boost::asio::awaitable<void> run_mqtt_print_job(print::PrintServices& print, print::PrintJob job);

}  // namespace tabro::mqtt
