#pragma once
// An application in memory: windows by label that record what they were asked to do, a main
// thread that runs work inline on the calling thread, managed state, and exit/restart requests.
// Window operations are applied at once, so tests read their effects without a display.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.hpp"

namespace tabro::test {

// Work runs at once on the calling thread, but never two pieces at the same time, as on a
// real main thread.
class InlineMainThread : public runtime::MainThread {
public:
    void post(std::function<void()> work) override
    {
        std::lock_guard g(mutex_);
        work();
    }
    bool is_current() const override { return true; }

private:
    std::recursive_mutex mutex_;
};

class FakeWindow : public framework::Window {
public:
    explicit FakeWindow(framework::WindowOptions options) : options(std::move(options)), address(this->options.url)
    {
        visible = this->options.visible;
    }

    // Real windows hand every operation to the main thread, so callers on many threads are
    // safe; the lock gives the fake the same guarantee.
    std::string label() const override { return options.label; }
    std::optional<std::string> current_url() const override
    {
        std::lock_guard g(mutex_);
        if (closed) return std::nullopt;
        return address;
    }
    void eval(std::string script) override
    {
        std::lock_guard g(mutex_);
        scripts.push_back(std::move(script));
    }
    void show() override
    {
        auto held = record("show");
        visible = true;
    }
    void hide() override
    {
        auto held = record("hide");
        visible = false;
    }
    void unminimize() override { record("unminimize"); }
    void maximize() override
    {
        auto held = record("maximize");
        maximized = true;
    }
    void set_focus() override { record("focus"); }
    void set_zoom(double factor) override
    {
        auto held = record("zoom");
        zoom = factor;
    }
    void open_devtools() override
    {
        auto held = record("devtools");
        devtools_open = true;
    }
    void navigate(std::string url) override
    {
        std::lock_guard g(mutex_);
        calls.push_back("navigate " + url);
        navigations.push_back(url);
    }
    void reload() override { record("reload"); }
    bool close() override
    {
        std::lock_guard g(mutex_);
        if (closed) return false;
        calls.push_back("close");
        closed = true;
        return true;
    }
    bool is_closed() const override
    {
        std::lock_guard g(mutex_);
        return closed;
    }
    std::optional<bool> is_fullscreen() const override
    {
        std::lock_guard g(mutex_);
        return fullscreen_readable ? std::optional(fullscreen) : std::nullopt;
    }
    void set_fullscreen(bool on) override
    {
        auto held = record(on ? "fullscreen on" : "fullscreen off");
        fullscreen = on;
    }
    std::optional<bool> is_devtools_open() const override
    {
        std::lock_guard g(mutex_);
        return devtools_open;
    }
    void close_devtools() override
    {
        auto held = record("close devtools");
        devtools_open = false;
    }

    framework::WindowOptions options;
    std::optional<std::string> address;  // empty: the address cannot be read
    std::vector<std::string> scripts;
    std::vector<std::string> calls;  // operations in the order asked
    std::vector<std::string> navigations;
    std::optional<double> zoom;
    bool visible = false;
    bool maximized = false;
    bool closed = false;
    bool fullscreen = false;
    bool fullscreen_readable = true;  // false: the full-screen state cannot be read
    bool devtools_open = false;

private:
    // Notes the call and returns with the lock still held for the caller's own change.
    std::unique_lock<std::recursive_mutex> record(std::string call)
    {
        std::unique_lock g(mutex_);
        calls.push_back(std::move(call));
        return g;
    }
    mutable std::recursive_mutex mutex_;
};

class FakeApp : public framework::App {
public:
    FakeApp() : info_{"Tabro", "3.1.1", "com.tabro.desktop"} {}

    const framework::AppInfo& info() const override { return info_; }
    std::shared_ptr<framework::Window> get_window(std::string_view label) override { return fake_window(label); }
    std::shared_ptr<FakeWindow> fake_window(std::string_view label)
    {
        std::lock_guard g(mutex_);
        auto it = windows_.find(std::string(label));
        if (it == windows_.end() || it->second->closed) return nullptr;
        return it->second;
    }
    std::vector<std::string> window_labels() override
    {
        std::lock_guard g(mutex_);
        std::vector<std::string> labels;
        for (auto& [label, w] : windows_)
            if (!w->closed) labels.push_back(label);
        return labels;
    }
    framework::WindowResult create_window(framework::WindowOptions options) override
    {
        std::lock_guard g(mutex_);
        if (fail_next_create) {
            fail_next_create = false;
            return std::string("window could not be built");
        }
        if (options.label.empty()) return std::string("empty label");
        auto it = windows_.find(options.label);
        if (it != windows_.end() && !it->second->closed)
            return std::string("a window labelled " + options.label + " already exists");
        auto w = std::make_shared<FakeWindow>(std::move(options));
        windows_[w->label()] = w;
        created.push_back(w->label());
        return std::shared_ptr<framework::Window>(w);
    }
    void exit(int code) override { exit_codes.push_back(code); }
    void restart() override { ++restarts; }
    runtime::MainThread& main_thread() override { return main_; }
    framework::ManagedState& managed() override { return managed_; }

    bool fail_next_create = false;
    std::vector<std::string> created;  // labels in creation order
    std::vector<int> exit_codes;
    int restarts = 0;

private:
    framework::AppInfo info_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<FakeWindow>> windows_;
    InlineMainThread main_;
    framework::ManagedState managed_;
};

}  // namespace tabro::test
