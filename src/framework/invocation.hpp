#pragma once
// One command call from a page, as the command handler receives it: name, JSON arguments,
// the calling page, and the means to answer. The call passed the ACL before it got here.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/page.hpp"

namespace tabro::framework {

// The answer to a page: a JSON value (as text) or an error text for the promise's rejection.
struct Reply {
    bool ok = false;
    std::string payload;
};

// Delivers the answer. Called exactly once, from any thread.
using Responder = std::function<void(Reply)>;

class Invocation {
public:
    Invocation(std::string command, nlohmann::json args, std::shared_ptr<Page> page, Responder responder);

    const std::string& command() const;
    const nlohmann::json& args() const;
    // The calling page (its window's label and current address).
    const std::shared_ptr<Page>& page() const;

    // Answer the page. Any thread, at any later time; the first answer wins and later ones are
    // ignored. A call dropped unanswered (every copy destroyed) is rejected, so the page's
    // promise always settles.
    void resolve(nlohmann::json value) const;
    // The same for a record whose keys keep their declared order (not sorted).
    void resolve_ordered(const nlohmann::ordered_json& value) const;
    void reject(std::string text) const;
    bool answered() const;

    // Reads a required argument. On a missing or ill-typed one, rejects the call with the
    // framework's argument error (naming the command and the argument) and returns empty.
    // T: std::string, bool, double, std::int64_t, std::uint64_t, or nlohmann::json for any
    // value (an object or array included).
    template <typename T>
    std::optional<T> required(std::string_view name) const;

    // An argument that may be absent: null when missing.
    nlohmann::json optional(std::string_view name) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The one command handler of the application, called on the main thread for every call that
// passed the ACL. Returns false for a name it does not know; the framework then rejects the
// call with command_not_found(). A handler may keep the Invocation and answer later.
using CommandHandler = std::function<bool(Invocation)>;

// The framework's error texts.
std::string argument_error(std::string_view command, std::string_view argument, std::string_view reason);
std::string command_not_found(std::string_view command);

}  // namespace tabro::framework
