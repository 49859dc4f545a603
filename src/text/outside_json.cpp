#include "text/outside_json.hpp"

namespace tabro::text {
namespace {

struct TooDeep {};

}  // namespace

nlohmann::json parse_outside_json(std::string_view text, std::size_t max_depth)
{
    using Event = nlohmann::json::parse_event_t;
    // The parser reports an array or object start with the number of levels around it.
    const auto count_depth = [max_depth](int depth, Event event, nlohmann::json&) {
        if ((event == Event::array_start || event == Event::object_start) && static_cast<std::size_t>(depth) >= max_depth)
            throw TooDeep{};
        return true;
    };
    try {
        return nlohmann::json::parse(text.begin(), text.end(), count_depth, false);
    } catch (const TooDeep&) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
}

}  // namespace tabro::text
