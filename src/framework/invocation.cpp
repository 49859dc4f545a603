/*
 * Keeps one command call in a State shared by every copy of its Invocation, so a handler may copy
 * it and answer later from any thread. All answers go through State::answer, where an atomic flag
 * lets only the first reach the responder. When the last copy is destroyed unanswered, the State's
 * destructor rejects the call. The argument readers reject through the same path, so a failed read
 * also settles the call.
 */
#include "framework/invocation.hpp"

#include <atomic>

namespace tabro::framework {

struct Invocation::State {
    std::string command;
    nlohmann::json args;
    std::shared_ptr<Page> page;
    Responder responder;
    std::atomic<bool> answered{false};

    void answer(Reply reply)
    {
        // exchange tests and sets in one step, so two threads answering at once deliver a single
        // reply; the flag is set even when no responder was given.
        if (answered.exchange(true)) return;
        if (responder) responder(std::move(reply));
    }

    // Runs when the last copy goes; after an answer the flag makes this a no-op, otherwise the
    // page gets e.g. "Command open was dropped without an answer".
    ~State() { answer(Reply{false, "Command " + command + " was dropped without an answer"}); }
};

Invocation::Invocation(std::string command, nlohmann::json args, std::shared_ptr<Page> page, Responder responder)
    : state_(std::make_shared<State>())
{
    state_->command = std::move(command);
    state_->args = std::move(args);
    state_->page = std::move(page);
    state_->responder = std::move(responder);
}

const std::string& Invocation::command() const { return state_->command; }
const nlohmann::json& Invocation::args() const { return state_->args; }
const std::shared_ptr<Page>& Invocation::page() const { return state_->page; }

void Invocation::resolve(nlohmann::json value) const
{
    // Compact text; invalid UTF-8 in strings is replaced with U+FFFD instead of making dump throw.
    state_->answer(Reply{true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
}

void Invocation::resolve_ordered(const nlohmann::ordered_json& value) const
{
    state_->answer(Reply{true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
}

void Invocation::reject(std::string text) const { state_->answer(Reply{false, std::move(text)}); }

bool Invocation::answered() const { return state_->answered.load(); }

namespace {

// Each supported T pairs a type test with the name used in the error text; only these six exist,
// matching the explicit instantiations below.
template <typename T>
struct ArgType;
template <>
struct ArgType<std::string> {
    static bool fits(const nlohmann::json& v) { return v.is_string(); }
    static constexpr std::string_view name = "a string";
};
template <>
struct ArgType<bool> {
    static bool fits(const nlohmann::json& v) { return v.is_boolean(); }
    static constexpr std::string_view name = "a boolean";
};
template <>
struct ArgType<double> {
    // Any number fits, integers included: 3 is read as 3.0.
    static bool fits(const nlohmann::json& v) { return v.is_number(); }
    static constexpr std::string_view name = "a number";
};
template <>
struct ArgType<std::int64_t> {
    static bool fits(const nlohmann::json& v)
    {
        // Non-negative integers may be stored unsigned, so 5 passes through the bound check, while
        // 9223372036854775808 fails it rather than wrapping when read as int64.
        return v.is_number_integer()
               && (v.is_number_unsigned() ? v.get<std::uint64_t>() <= INT64_MAX : true);
    }
    static constexpr std::string_view name = "an integer";
};
template <>
struct ArgType<std::uint64_t> {
    // Only values stored unsigned pass: negatives and fractions are refused.
    static bool fits(const nlohmann::json& v) { return v.is_number_unsigned(); }
    static constexpr std::string_view name = "an unsigned integer";
};
template <>
struct ArgType<nlohmann::json> {
    // An explicit null counts as present but ill-typed: "invalid type: null, expected a value".
    static bool fits(const nlohmann::json& v) { return !v.is_null(); }
    static constexpr std::string_view name = "a value";
};

}  // namespace

template <typename T>
std::optional<T> Invocation::required(std::string_view name) const
{
    const auto& args = state_->args;
    // Arguments that are not an object (an array or null) are treated as missing every key.
    auto it = args.is_object() ? args.find(name) : args.end();
    if (it == args.end()) {
        reject(argument_error(state_->command, name, "missing required key " + std::string(name)));
        return std::nullopt;
    }
    if (!ArgType<T>::fits(*it)) {
        reject(argument_error(state_->command, name,
                              "invalid type: " + std::string(it->type_name()) + ", expected "
                                  + std::string(ArgType<T>::name)));
        return std::nullopt;
    }
    // fits has already checked the value's kind, so get converts it to T.
    return it->template get<T>();
}

// Only these T are instantiated; required with any other type fails to link.
template std::optional<std::string> Invocation::required<std::string>(std::string_view) const;
template std::optional<bool> Invocation::required<bool>(std::string_view) const;
template std::optional<double> Invocation::required<double>(std::string_view) const;
template std::optional<std::int64_t> Invocation::required<std::int64_t>(std::string_view) const;
template std::optional<std::uint64_t> Invocation::required<std::uint64_t>(std::string_view) const;
template std::optional<nlohmann::json> Invocation::required<nlohmann::json>(std::string_view) const;

nlohmann::json Invocation::optional(std::string_view name) const
{
    const auto& args = state_->args;
    // Non-object arguments read as absent, the same null as a missing key.
    if (!args.is_object()) return nullptr;
    auto it = args.find(name);
    return it == args.end() ? nlohmann::json() : *it;
}

std::string argument_error(std::string_view command, std::string_view argument, std::string_view reason)
{
    // argument_error("open", "path", "missing required key path") gives "invalid args `path` for
    // command `open`: missing required key path".
    std::string text = "invalid args `";
    text.append(argument).append("` for command `").append(command).append("`: ").append(reason);
    return text;
}

std::string command_not_found(std::string_view command)
{
    std::string text = "Command ";
    text.append(command).append(" not found");
    return text;
}

}  // namespace tabro::framework
