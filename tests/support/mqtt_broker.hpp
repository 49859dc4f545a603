#pragma once
// A private mosquitto broker for one test: 127.0.0.1 on a free port, a password file with one
// user, anonymous clients refused, nothing kept on disk. Its log (subscriptions included) is
// kept for the test to read. It can be stopped and started again on the same port.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace tabro::test {

class MqttBroker {
public:
    static constexpr const char* user = "produser";
    static constexpr const char* password = "pw-7f3a-secret";

    MqttBroker();
    ~MqttBroker();
    MqttBroker(const MqttBroker&) = delete;
    MqttBroker& operator=(const MqttBroker&) = delete;

    std::uint16_t port() const { return port_; }

    void stop();
    void start();
    // The user's password from the next login on (restart the broker to drop live clients).
    void set_password(const std::string& new_password);

    // How many times a client subscribed to exactly this topic filter so far.
    std::size_t subscriptions(const std::string& topic) const;
    std::string log() const;

    // Publishes one message through the broker's own client tool, waiting until it is sent.
    void publish(const std::string& topic, const std::string& payload, bool retain = false) const;

private:
    bool launch();
    void write_password_file(std::vector<std::string> options, const std::string& new_password);
    TempFolder folder_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace tabro::test
