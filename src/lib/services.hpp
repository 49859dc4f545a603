#pragma once
// The application-wide values that commands and handlers look up by type. Each is registered
// before any page, menu or window exists, so a missing one is a fault of the program itself.

#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "framework/app.hpp"
#include "state/app_state.hpp"

namespace tabro::lib {

// The registered value of type T; throws (a fatal error for the caller) when there is none.
template <typename T>
std::shared_ptr<T> service(framework::App& app)
{
    auto value = app.state<T>();
    if (!value) throw std::logic_error(std::string("looked up before it was registered: ") + typeid(T).name());
    return value;
}

inline state::AppState& app_state(framework::App& app) { return *service<state::AppState>(app); }

}  // namespace tabro::lib
