#pragma once
// One GtkWindow holding one WebKitWebView, behind the framework's Window interface.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "framework/window.hpp"

namespace tabro::framework::gtk {

class WebkitApp;

class WebkitWindow final : public Window, public std::enable_shared_from_this<WebkitWindow> {
public:
    WebkitWindow(WebkitApp& app, WindowOptions options);
    ~WebkitWindow() override;

    // Main thread: builds the widgets and starts loading; an error text on failure.
    std::optional<std::string> build();

    std::string label() const override { return options_.label; }
    std::optional<std::string> current_url() const override;
    void eval(std::string script) override;

    void show() override;
    void hide() override;
    void unminimize() override;
    void maximize() override;
    void set_focus() override;
    void set_zoom(double factor) override;
    void open_devtools() override;
    void navigate(std::string url) override;
    void reload() override;
    bool close() override;
    bool is_closed() const override;
    std::optional<bool> is_fullscreen() const override;
    void set_fullscreen(bool on) override;
    std::optional<bool> is_devtools_open() const override;
    void close_devtools() override;

    // Main thread: the page, and the menu bar above it (replacing the one shown before; the
    // window adds `accels` to itself and drops the previous group).
    WebKitWebView* web_view() const { return view_; }
    void set_menu_bar(GtkWidget* bar, GtkAccelGroup* accels);

    // Main thread: destroys the widgets without a close request (application teardown).
    void destroy();

private:
    // Runs `op` on the main thread (queued, in order) while the window is open.
    template <typename Op>
    void on_main(Op op);
    // A state flag read on the main thread; empty once the window is closed.
    std::optional<bool> read_flag(bool WebkitWindow::*flag) const;

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer self);
    static void on_uri_changed(GObject*, GParamSpec*, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
    static gboolean on_inspector_closed(WebKitWebInspector*, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);

    void handle_call(JSCValue* message, WebKitScriptMessageReply* reply);
    // Main thread: whether the navigation rules refuse `url`, whose load failed without a
    // response; true when the page is to stay as it was.
    bool refused_unanswered(const std::string& url, const GError* error);
    // Main thread: asks the window-event handler about a close request; true when it may go.
    bool close_allowed();
    // Loads `url` now, or once the allowed top-level addresses are in force.
    void load(std::string url);
    void apply_top_level_filter(WebKitUserContentFilter* filter, const std::string& error);

    WebkitApp& app_;
    WindowOptions options_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    GtkWidget* box_ = nullptr;        // menu bar above the view
    GtkWidget* menu_bar_ = nullptr;
    GtkAccelGroup* accels_ = nullptr;
    bool fullscreen_ = false;     // main thread only, from the window's state events
    bool devtools_open_ = false;  // main thread only
    bool closed_ = false;  // main thread only
    // The document the main frame shows: set when a load commits and on same-document
    // navigations, not while a new page is still provisional (the old page's scripts still run
    // then, and must not be judged by the new address).
    std::optional<std::string> committed_url_;
    bool provisional_ = false;
    std::string last_checked_url_;
    // Until the allowed top-level addresses are in force, nothing loads: the address to load
    // then waits here.
    std::optional<std::string> waiting_url_;
    bool load_failed_ = false;     // since the last load started
    std::string redirect_target_;  // of the current load, when it was redirected
};

}  // namespace tabro::framework::gtk
