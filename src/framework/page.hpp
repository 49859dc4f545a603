#pragma once
// What the subsystems see of a page in one of our windows. The framework's webviews implement
// it; tests use an in-memory fake.

#include <optional>
#include <string>

namespace tabro::framework {

class Page {
public:
    virtual ~Page() = default;
    // The window label ("main", "settings", "popup-N").
    virtual std::string label() const = 0;
    // The page's current address as the native side knows it; empty when it cannot be read.
    virtual std::optional<std::string> current_url() const = 0;
    // Evaluates a script in the page's main frame, not waiting for it. Scripts sent to one
    // page run in the order they were sent; a refused evaluation is dropped.
    virtual void eval(std::string script) = 0;
};

}  // namespace tabro::framework
