#pragma once
// The one HTTP client of the program, shared by every remote-log post.

#include <string>

namespace tabro::telemetry {

class HttpClient {
public:
    explicit HttpClient(std::string user_agent) : user_agent_(std::move(user_agent)) {}
    const std::string& user_agent() const { return user_agent_; }

private:
    std::string user_agent_;
};

}  // namespace tabro::telemetry
