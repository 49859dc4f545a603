#pragma once
// A window of the application with its one webview, found by label. Created through
// App::create_window; the framework owns it until it is closed. Every operation may be called
// from any thread: it is handed to the main thread, in order, and not waited for (except the
// queries). An operation on a closed window does nothing.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/address_pattern.hpp"
#include "framework/page.hpp"

namespace tabro::framework {

class Window;

struct Size {
    double width = 0;
    double height = 0;
};

enum class NavigationDecision { allow, refuse };

// Called on the main thread with the address the window's top-level page is about to show
// (after redirects), or could not show (a link of a scheme no webview shows, such as mailto:,
// or an address stopped by the window's allowed patterns; the answer then only matters for the
// handler's own side effects); never for iframes. A refused address is never shown.
using NavigationHandler = std::function<NavigationDecision(const std::string& url)>;

// Called on the main thread when the page asks for a new window (window.open, a link with a
// target). The request is always refused: no webview is ever created for it.
using NewWindowHandler = std::function<void(const std::string& url)>;

struct PageLoad {
    enum class Phase { started, finished } phase;
    std::string url;  // started: the address shown until then; finished: the loaded page's
};

// Called on the main thread at both phases of every load of the top-level page. A load that
// fails (refused, stopped, cancelled, a link no webview shows) has no finished phase.
using PageLoadHandler = std::function<void(Window&, const PageLoad&)>;

struct WindowOptions {
    std::string label;
    std::string url;  // absolute address; local_url("index.html") for an embedded page
    std::string title;
    Size inner_size{800, 600};  // the page's area in logical pixels; a menu bar comes on top
    std::optional<Size> min_inner_size;  // the page's too
    bool visible = true;
    bool always_on_top = false;
    // Runs in the main frame only, at document start, before the page's own scripts.
    std::string init_script;
    NavigationHandler on_navigation;  // none: every navigation is allowed
    // When not empty, a top-level navigation to an address none of these matches is stopped
    // before its first request (after a redirect: before the target's) and handed to
    // on_navigation; the page stays as it was. Iframes are left alone. The window's own first
    // address and every address it is sent to must match one.
    std::vector<AddressPattern> allowed_top_level;
    NewWindowHandler on_new_window;   // none: the request is refused silently
    PageLoadHandler on_page_load;
};

class Window : public Page {
public:
    // Page: label(), current_url() (the address of the document the main frame shows; any
    // thread, waits for the main thread at most 10 s; empty when closed or unavailable),
    // eval(script) (not waited; scripts run in the order sent).

    virtual void show() = 0;  // without taking the keyboard focus
    virtual void hide() = 0;
    virtual void unminimize() = 0;
    virtual void maximize() = 0;
    virtual void set_focus() = 0;  // bring to the front and take the focus
    virtual void set_zoom(double factor) = 0;
    virtual void open_devtools() = 0;
    virtual void navigate(std::string url) = 0;
    virtual void reload() = 0;  // evaluates location.reload() in the page
    // Asks the window to close: the window-event handler sees a close request and may prevent
    // it. Returns false (with nothing done) when the window is already closed.
    virtual bool close() = 0;
    virtual bool is_closed() const = 0;

    // Full screen and the webview's developer tools. The queries wait for the main thread at
    // most 10 s from another thread; an empty answer means the state cannot be read. A window
    // without these abilities answers empty and ignores the requests.
    virtual std::optional<bool> is_fullscreen() const { return std::nullopt; }
    virtual void set_fullscreen(bool /*on*/) {}
    virtual std::optional<bool> is_devtools_open() const { return std::nullopt; }
    virtual void close_devtools() {}
};

// What the window-event handler sees.
class WindowEvent {
public:
    enum class Kind { close_requested, destroyed };
    explicit WindowEvent(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    // For close_requested: keep the window open.
    void prevent_close() { prevented_ = true; }
    bool close_prevented() const { return prevented_; }

private:
    Kind kind_;
    bool prevented_ = false;
};

using WindowEventHandler = std::function<void(Window&, WindowEvent&)>;

// Opens the developer tools, or closes them when they are open (a state that cannot be read
// counts as closed).
inline void toggle_devtools(Window& window)
{
    if (window.is_devtools_open().value_or(false))
        window.close_devtools();
    else
        window.open_devtools();
}

}  // namespace tabro::framework
