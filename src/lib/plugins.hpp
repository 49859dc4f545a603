#pragma once
// The framework plugins of the program, in the form the application builder takes: each
// sets up its service while the application is built and registers it as managed state,
// where commands and handlers find it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/hand_over.hpp"
#include "framework/plugin.hpp"
#include "framework/single_instance.hpp"

namespace tabro::lib {

// One running instance per user. A later start hands its arguments to the running one and
// ends here with code 0, before any window exists.
class SingleInstancePlugin final : public framework::Plugin {
public:
    using Callback = std::function<void(framework::App&, const framework::HandOver&)>;
    SingleInstancePlugin(std::vector<std::string> args, Callback on_second_instance);

    std::string_view name() const override { return "single-instance"; }
    std::optional<std::string> initialize(framework::App& app) override;
    void on_run_event(framework::App& app, framework::RunEvent event) override;

private:
    std::vector<std::string> args_;
    Callback callback_;
    std::unique_ptr<framework::SingleInstance> guard_;
    std::optional<std::string> unguarded_;  // why no guard could be set up; logged once the log exists
};

// Standard output and "<product>.log" in the log folder behind the logging facade.
class LogPlugin final : public framework::Plugin {
public:
    std::string_view name() const override { return "log"; }
    std::optional<std::string> initialize(framework::App& app) override;
};

// A service of the platform (notifications, dialogs, opener, login item), made when the
// application is built and registered as std::shared_ptr<Service>.
template <typename Service>
class ServicePlugin final : public framework::Plugin {
public:
    using Make = std::function<std::shared_ptr<Service>(framework::App&)>;
    ServicePlugin(std::string name, Make make) : name_(std::move(name)), make_(std::move(make)) {}

    std::string_view name() const override { return name_; }
    std::optional<std::string> initialize(framework::App& app) override
    {
        auto service = make_(app);
        if (!service) return "could not be set up";
        app.manage<Service>(std::move(service));
        return std::nullopt;
    }

private:
    std::string name_;
    Make make_;
};

}  // namespace tabro::lib
