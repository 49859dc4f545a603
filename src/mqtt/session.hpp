#pragma once
// One link's MQTT 3.1.1 connection on libmosquitto, driven by our own poll loop. Only the
// link's loop thread touches it: every libmosquitto call happens here. Other tasks reach it
// through the link's request queue, which it drains while it waits.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "mqtt/request_queue.hpp"

struct mosquitto;
struct mosquitto_message;

namespace tabro::mqtt {

struct ClientOptions {
    std::string client_id;
    std::string host;
    std::uint16_t port = 1883;
    std::string username;
    std::string password;
    std::chrono::seconds keep_alive{30};
    std::size_t max_incoming_packet = 4'194'304;
    std::size_t max_outgoing_packet = 65'536;
    // A connection attempt without an answer from the broker by then counts as failed.
    std::chrono::milliseconds connect_timeout{10'000};
};

struct SessionEvent {
    // oversized: a message over the incoming limit, received and dropped; the connection stays.
    enum class Kind { connected, message, oversized, error };
    Kind kind;
    std::string topic;    // message, oversized
    std::string payload;  // message
    std::size_t size = 0; // oversized: topic and payload bytes
    bool retained = false;
    std::string error;    // error: the text for the log
    int refused_code = 0; // error: the broker's CONNACK return code when it refused, else 0
};

class Session {
public:
    Session(ClientOptions options, std::shared_ptr<RequestQueue> requests);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The next event. Starts a connection attempt when there is none, and carries out queued
    // requests while it waits. Empty once a stop or disconnect request has ended the session.
    std::optional<SessionEvent> poll();

    // Subscribes at QoS 1 straight away (loop thread only). False when refused.
    bool subscribe(const std::string& topic);

    // Waits, still carrying out requests. False when the session was stopped meanwhile.
    bool sleep(std::chrono::milliseconds delay);

private:
    static void on_connect(mosquitto*, void* self, int code);
    static void on_message(mosquitto*, void* self, const mosquitto_message* message);

    bool start_attempt();
    void fail(std::string error, int refused_code = 0);
    void wait_once(std::chrono::steady_clock::time_point until);
    void serve_requests();
    void end();

    ClientOptions options_;
    std::shared_ptr<RequestQueue> requests_;
    mosquitto* mosq_ = nullptr;  // one per connection attempt; null between attempts
    bool acknowledged_ = false;
    int refused_code_ = 0;
    bool ended_ = false;
    std::chrono::steady_clock::time_point attempt_started_;
    std::deque<SessionEvent> events_;
};

}  // namespace tabro::mqtt
