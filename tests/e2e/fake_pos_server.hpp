#pragma once
// The hosted POS service on a loopback address, over https, for the real program: a throwaway
// CA and a certificate for the POS domain and a few outside hosts, a hosts file that sends all
// of them to the server's address, a dead resolver, and the files to bind over the system's
// in the program's private mount namespace (see program_run.hpp). Stopped with the object.

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/program_run.hpp"
#include "support/temp_folder.hpp"

namespace tabro::test {

class FakePosServer {
public:
    // Host names the server answers for, besides the POS domain and its subdomains.
    static const std::string outside_host;  // a domain of its own: never trusted
    static const std::string signin_host;   // untrusted, yet the main window may show it

    FakePosServer();

    // Starts serving `page` (a file of tests/e2e) at the root; false with the reason logged
    // as a test failure when it does not answer.
    bool start(const std::string& page);

    // Files bound over the system's in the program's namespace.
    std::vector<Binding> bindings() const;

    // Where the server reads extra files (job.json...) and writes reports.
    const std::filesystem::path& folder() const { return folder_.path(); }

    // The body of the POST to /report/NAME ("report" for /report), once it has come.
    std::optional<nlohmann::json> wait_for_report(const std::string& name, std::chrono::milliseconds limit) const;

    std::string output() const { return server_ ? server_->output() : std::string(); }

private:
    TempFolder folder_;
    std::string address_;
    std::unique_ptr<Child> server_;
};

}  // namespace tabro::test
