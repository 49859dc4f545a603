#include "framework/gtk/webkit_window.hpp"

#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>

#include "framework/command_channel.hpp"
#include "framework/gtk/webkit_app.hpp"
#include "framework/page_scripts.hpp"
#include "runtime/fatal.hpp"
#include "runtime/log.hpp"
#include "text/ascii.hpp"

namespace tabro::framework::gtk {

namespace {

// The native message handler and the isolated world that alone can post to it.
constexpr const char* channel_name = "tabro";
constexpr const char* channel_world = "bridge";

// A C++ exception must never unwind through GTK: one that escapes a handler on the main thread
// is fatal, as everywhere else on that thread.
template <typename Fn>
auto guarded(Fn fn) -> decltype(fn())
{
    try {
        return fn();
    } catch (...) {
        runtime::die_on_main_thread(std::current_exception(), "window handler");
    }
}

void add_script(WebKitUserContentManager* content, std::string_view source, const char* world)
{
    std::string text(source);
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
              : webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

std::string string_property(JSCValue* object, const char* name)
{
    std::string out;
    JSCValue* value = jsc_value_object_get_property(object, name);
    if (value && jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        out = text ? text : "";
        g_free(text);
    }
    if (value) g_object_unref(value);
    return out;
}

// Holds one pending reply of the message handler until the command answers, possibly from
// another thread. Touched only on the main thread; released there once answered. A reply still
// pending when the loop has ended is left alone: the process is going away.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context)))
    {
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void send(const std::string& envelope)
    {
        if (!reply_) return;
        JSCValue* value = jsc_value_new_string(context_, envelope.c_str());
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
        reply_ = nullptr;
        context_ = nullptr;
    }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

// Scheme, host and port alike: the only address changes a page can make without a new
// document (fragment, history.pushState) keep all three.
bool same_origin(std::string_view a, std::string_view b)
{
    auto x = boost::urls::parse_uri(a);
    auto y = boost::urls::parse_uri(b);
    if (!x || !y) return false;
    return text::ascii_iequal(x->scheme(), y->scheme()) && x->has_authority() == y->has_authority()
           && text::ascii_iequal(x->encoded_host(), y->encoded_host()) && x->port() == y->port();
}

// The relay expects {"ok":true,"value":...} or {"ok":false,"error":"..."} as text.
std::string envelope(const Reply& reply)
{
    if (reply.ok) return "{\"ok\":true,\"value\":" + reply.payload + "}";
    nlohmann::json out{{"ok", false}, {"error", reply.payload}};
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

WebkitWindow::WebkitWindow(WebkitApp& app, WindowOptions options) : app_(app), options_(std::move(options)) {}

WebkitWindow::~WebkitWindow()
{
    if (content_) g_object_unref(content_);
}

std::optional<std::string> WebkitWindow::build()
{
    content_ = webkit_user_content_manager_new();
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_, channel_name, channel_world))
        return "cannot register the command channel";
    g_signal_connect(content_, "script-message-with-reply-received::tabro", G_CALLBACK(on_script_message), this);
    // The invoke entry point first, so an initialization script can already use it.
    add_script(content_, scripts::page_invoke, nullptr);
    add_script(content_, scripts::bridge_relay, channel_world);
    if (!options_.init_script.empty()) add_script(content_, options_.init_script, nullptr);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_get_default(),
                                         "user-content-manager", content_, nullptr));
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(on_uri_changed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
    // The engine's own pop-up blocking would drop a window.open made outside a click (after an
    // awaited call, in a timer) before the new-window handler sees it: the handler decides.
    webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(view_), TRUE);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
    // The sizes are the page's: the view's own minimum, and (below) the window's default size
    // grown by the menu bar above the view.
    if (options_.min_inner_size)
        gtk_widget_set_size_request(GTK_WIDGET(view_), static_cast<int>(options_.min_inner_size->width),
                                    static_cast<int>(options_.min_inner_size->height));
    gtk_window_set_keep_above(GTK_WINDOW(window_), options_.always_on_top);
    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(view_), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box_);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(webkit_web_view_get_inspector(view_), "closed", G_CALLBACK(on_inspector_closed), this);
    app_.menus().attach(*this);
    int bar_height = 0;
    if (menu_bar_) gtk_widget_get_preferred_height(menu_bar_, nullptr, &bar_height);
    gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(options_.inner_size.width),
                                static_cast<int>(options_.inner_size.height) + bar_height);

    gtk_widget_show(GTK_WIDGET(view_));
    gtk_widget_show(box_);
    if (options_.visible) gtk_widget_show(window_);
    if (!options_.allowed_top_level.empty()) {
        stop_link_preconnects(view_);
        waiting_url_ = options_.url;
        app_.top_level_filters().compile(options_.allowed_top_level,
                                         [weak = weak_from_this()](WebKitUserContentFilter* filter, const std::string& error) {
                                             if (auto self = weak.lock()) self->apply_top_level_filter(filter, error);
                                         });
    } else {
        load(options_.url);
    }
    return std::nullopt;
}

void WebkitWindow::apply_top_level_filter(WebKitUserContentFilter* filter, const std::string& error)
{
    if (closed_ || !view_) return;
    if (filter) {
        webkit_user_content_manager_add_filter(content_, filter);
    } else {
        // A blank POS window would stop the shop, so the page loads all the same: the
        // navigation rules still judge every top-level response, only a refused address is
        // then requested once before it is refused.
        log::get(log::lib)->error("window {}: navigation rules not in force in the engine: {}", options_.label,
                                  log::outside_text(error));
    }
    auto url = std::move(*waiting_url_);
    waiting_url_.reset();
    load(std::move(url));
}

void WebkitWindow::load(std::string url)
{
    if (waiting_url_)
        waiting_url_ = std::move(url);
    else
        webkit_web_view_load_uri(view_, url.c_str());
}

template <typename Op>
void WebkitWindow::on_main(Op op)
{
    auto run = [self = shared_from_this(), op = std::move(op)]() mutable {
        if (!self->closed_ && self->view_) op(*self);
    };
    if (app_.glib_main().is_current())
        run();
    else
        app_.glib_main().post(std::move(run));
}

std::optional<std::string> WebkitWindow::current_url() const
{
    if (app_.glib_main().is_current()) return closed_ ? std::nullopt : committed_url_;
    auto self = shared_from_this();
    auto answer = runtime::call_on_main(app_.glib_main(), [self]() -> std::optional<std::string> {
        return self->closed_ ? std::nullopt : self->committed_url_;
    });
    return answer ? *answer : std::nullopt;
}

void WebkitWindow::eval(std::string script)
{
    // Always queued, so scripts from any thread keep the order in which they were sent.
    app_.glib_main().post([self = shared_from_this(), script = std::move(script)] {
        if (self->closed_ || !self->view_) return;
        webkit_web_view_evaluate_javascript(self->view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    });
}

void WebkitWindow::show()
{
    on_main([](WebkitWindow& w) {
        gtk_window_set_focus_on_map(GTK_WINDOW(w.window_), FALSE);
        gtk_widget_show(w.window_);
    });
}

void WebkitWindow::hide()
{
    on_main([](WebkitWindow& w) { gtk_widget_hide(w.window_); });
}

void WebkitWindow::unminimize()
{
    on_main([](WebkitWindow& w) { gtk_window_deiconify(GTK_WINDOW(w.window_)); });
}

void WebkitWindow::maximize()
{
    on_main([](WebkitWindow& w) { gtk_window_maximize(GTK_WINDOW(w.window_)); });
}

void WebkitWindow::set_focus()
{
    on_main([](WebkitWindow& w) { gtk_window_present(GTK_WINDOW(w.window_)); });
}

void WebkitWindow::set_zoom(double factor)
{
    on_main([factor](WebkitWindow& w) { webkit_web_view_set_zoom_level(w.view_, factor); });
}

void WebkitWindow::open_devtools()
{
    on_main([](WebkitWindow& w) {
        WebKitSettings* settings = webkit_web_view_get_settings(w.view_);
        webkit_settings_set_enable_developer_extras(settings, TRUE);
        webkit_web_inspector_show(webkit_web_view_get_inspector(w.view_));
        w.devtools_open_ = true;
    });
}

std::optional<bool> WebkitWindow::read_flag(bool WebkitWindow::*flag) const
{
    auto read = [self = shared_from_this(), flag]() -> std::optional<bool> {
        return self->closed_ ? std::nullopt : std::optional<bool>((*self).*flag);
    };
    if (app_.glib_main().is_current()) return read();
    auto answer = runtime::call_on_main(app_.glib_main(), read);
    return answer ? *answer : std::nullopt;
}

std::optional<bool> WebkitWindow::is_fullscreen() const { return read_flag(&WebkitWindow::fullscreen_); }

void WebkitWindow::set_fullscreen(bool on)
{
    on_main([on](WebkitWindow& w) {
        if (on)
            gtk_window_fullscreen(GTK_WINDOW(w.window_));
        else
            gtk_window_unfullscreen(GTK_WINDOW(w.window_));
    });
}

std::optional<bool> WebkitWindow::is_devtools_open() const { return read_flag(&WebkitWindow::devtools_open_); }

void WebkitWindow::close_devtools()
{
    on_main([](WebkitWindow& w) {
        webkit_web_inspector_close(webkit_web_view_get_inspector(w.view_));
        w.devtools_open_ = false;
    });
}

void WebkitWindow::set_menu_bar(GtkWidget* bar, GtkAccelGroup* accels)
{
    if (closed_ || !box_) {
        g_object_ref_sink(bar);
        g_object_unref(bar);
        return;
    }
    if (menu_bar_) gtk_widget_destroy(menu_bar_);
    if (accels_) {
        gtk_window_remove_accel_group(GTK_WINDOW(window_), accels_);
        g_object_unref(accels_);
    }
    menu_bar_ = bar;
    accels_ = GTK_ACCEL_GROUP(g_object_ref(accels));
    gtk_window_add_accel_group(GTK_WINDOW(window_), accels_);
    gtk_box_pack_start(GTK_BOX(box_), menu_bar_, FALSE, FALSE, 0);
    gtk_widget_show_all(menu_bar_);
}

void WebkitWindow::navigate(std::string url)
{
    on_main([url = std::move(url)](WebkitWindow& w) mutable { w.load(std::move(url)); });
}

void WebkitWindow::reload() { eval("location.reload()"); }

bool WebkitWindow::close()
{
    if (is_closed()) return false;
    // Always queued, also on the main thread: a window never goes away inside one of its own
    // handlers.
    // The close rule runs here rather than through GTK's delete event, which a window that was
    // never shown does not get.
    app_.glib_main().post([self = shared_from_this()] {
        if (!self->closed_ && self->window_ && self->close_allowed()) gtk_widget_destroy(self->window_);
    });
    return true;
}

bool WebkitWindow::close_allowed()
{
    WindowEvent event(WindowEvent::Kind::close_requested);
    app_.window_event(*this, event);
    return !event.close_prevented();
}

bool WebkitWindow::is_closed() const
{
    if (app_.glib_main().is_current()) return closed_;
    auto self = shared_from_this();
    auto answer = runtime::call_on_main(app_.glib_main(), [self] { return self->closed_; });
    return answer.value_or(true);
}

void WebkitWindow::destroy()
{
    if (!closed_ && window_) gtk_widget_destroy(window_);
}

void WebkitWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    auto* self = static_cast<WebkitWindow*>(data);
    guarded([&] {
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            self->provisional_ = true;
            self->load_failed_ = false;
            self->last_checked_url_.clear();
            self->redirect_target_.clear();
            if (self->options_.on_page_load) {
                const char* uri = webkit_web_view_get_uri(view);
                self->options_.on_page_load(*self, PageLoad{PageLoad::Phase::started, uri ? uri : ""});
            }
            break;
        case WEBKIT_LOAD_COMMITTED: {
            self->provisional_ = false;
            const char* uri = webkit_web_view_get_uri(view);
            self->committed_url_ = uri ? std::optional<std::string>(uri) : std::nullopt;
            break;
        }
        case WEBKIT_LOAD_FINISHED:
            // The engine also ends a failed load with this event: refused, stopped or
            // cancelled, nothing new was loaded.
            if (self->options_.on_page_load && !self->load_failed_)
                self->options_.on_page_load(*self,
                                            PageLoad{PageLoad::Phase::finished, self->committed_url_.value_or("")});
            break;
        case WEBKIT_LOAD_REDIRECTED:
            break;
        }
    });
}

gboolean WebkitWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error, gpointer data)
{
    auto* self = static_cast<WebkitWindow*>(data);
    return guarded([&]() -> gboolean {
        self->load_failed_ = true;
        if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) return FALSE;
        self->provisional_ = false;
        if (!error || !uri) return FALSE;
        if (error->domain != WEBKIT_POLICY_ERROR) return self->refused_unanswered(uri, error) ? TRUE : FALSE;
        // Stopped by the allowed top-level addresses before any request: the navigation rules
        // get the address, and the page stays as it was. A failing address they let through
        // was redirected, and its target is what was stopped.
        if (error->code == blocked_by_content_rules) {
            const bool redirected =
                !self->redirect_target_.empty() && lets_through(self->options_.allowed_top_level, uri);
            self->last_checked_url_ = redirected ? self->redirect_target_ : std::string(uri);
            if (self->options_.on_navigation) self->options_.on_navigation(self->last_checked_url_);
            return TRUE;
        }
        // A top-level address no webview shows (mailto:, tel:, ...) never reaches the response
        // check; its navigation handler still decides what happens to it (it may hand it to
        // the system), and the page stays as it was.
        if (error->code == WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI && self->last_checked_url_ != uri
            && self->options_.on_navigation) {
            self->last_checked_url_ = uri;
            self->options_.on_navigation(uri);
            return TRUE;
        }
        return FALSE;
    });
}

bool WebkitWindow::refused_unanswered(const std::string& url, const GError* error)
{
    // An address that gave no response (refused, unreachable, no such host) was never judged
    // at a response, which happens whenever the engine's allowed addresses are not in force:
    // the navigation rules judge it now, and a refused one keeps the page as it was instead
    // of the engine's error page for it. A load stopped on purpose is no answer to judge.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)
        || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return false;
    if (!options_.on_navigation || last_checked_url_ == url) return false;
    last_checked_url_ = url;
    return options_.on_navigation(url) == NavigationDecision::refuse;
}

void WebkitWindow::on_uri_changed(GObject*, GParamSpec*, gpointer data)
{
    auto* self = static_cast<WebkitWindow*>(data);
    // Same-document navigations (fragment, history.pushState) keep the origin of the committed
    // page; during a provisional load the address is the new page's, not yet shown. So is the
    // address of a load the app asked for, from the moment it asks and before the load starts:
    // an address of another origin is never the shown page's.
    if (self->provisional_ || !self->committed_url_ || !self->view_) return;
    const char* uri = webkit_web_view_get_uri(self->view_);
    if (uri && same_origin(*self->committed_url_, uri)) self->committed_url_ = uri;
}

gboolean WebkitWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer data)
{
    auto* self = static_cast<WebkitWindow*>(data);
    return guarded([&]() -> gboolean {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            webkit_policy_decision_ignore(decision);
            if (self->options_.on_new_window && uri) self->options_.on_new_window(uri);
            return TRUE;
        }
        // A redirect target stopped by the allowed top-level addresses is reported with the
        // redirecting address; the target is only seen here. (Frames redirect too: a frame's
        // redirect between a top-level redirect and its stop would be taken for its target.)
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (webkit_navigation_action_is_redirect(action) && uri) self->redirect_target_ = uri;
            return FALSE;
        }
        // WebKitGTK does not tell a navigation action of the top-level page from one of an
        // iframe; the main-frame response does. So the navigation handler judges the response
        // the top-level page would show, before anything of it is shown; with allowed
        // top-level addresses, only the addresses they let through get this far.
        if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        self->last_checked_url_ = uri ? uri : "";
        if (!self->options_.on_navigation) return FALSE;
        if (self->options_.on_navigation(self->last_checked_url_) == NavigationDecision::allow) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    });
}

GtkWidget* WebkitWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data)
{
    auto* self = static_cast<WebkitWindow*>(data);
    guarded([&] {
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (self->options_.on_new_window && uri) self->options_.on_new_window(uri);
    });
    return nullptr;  // never a new webview
}

gboolean WebkitWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* self = static_cast<WebkitWindow*>(data);
    return guarded([&]() -> gboolean { return self->close_allowed() ? FALSE : TRUE; });
}

gboolean WebkitWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data)
{
    auto* self = static_cast<WebkitWindow*>(data);
    self->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
}

gboolean WebkitWindow::on_inspector_closed(WebKitWebInspector*, gpointer data)
{
    static_cast<WebkitWindow*>(data)->devtools_open_ = false;
    return FALSE;
}

void WebkitWindow::on_destroy(GtkWidget*, gpointer data)
{
    auto* self = static_cast<WebkitWindow*>(data);
    auto keep = self->shared_from_this();
    guarded([&] {
        self->closed_ = true;
        g_signal_handlers_disconnect_by_data(self->view_, self);
        g_signal_handlers_disconnect_by_data(self->window_, self);
        g_signal_handlers_disconnect_by_data(self->content_, self);
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_inspector(self->view_), self);
        webkit_user_content_manager_unregister_script_message_handler_in_world(self->content_, channel_name, channel_world);
        WindowEvent event(WindowEvent::Kind::destroyed);
        self->app_.window_event(*self, event);
        self->app_.forget_window(self->options_.label);
        self->view_ = nullptr;
        self->window_ = nullptr;
        self->box_ = nullptr;
        self->menu_bar_ = nullptr;
        if (self->accels_) g_object_unref(self->accels_);
        self->accels_ = nullptr;
        g_object_unref(self->content_);
        self->content_ = nullptr;
    });
}

gboolean WebkitWindow::on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                         gpointer data)
{
    auto* self = static_cast<WebkitWindow*>(data);
    guarded([&] { self->handle_call(message, reply); });
    return TRUE;
}

void WebkitWindow::handle_call(JSCValue* message, WebKitScriptMessageReply* reply)
{
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    GlibMainThread* main = &app_.glib_main();
    Responder responder = [pending, main](Reply answer) {
        auto deliver = [pending, text = envelope(answer)] { pending->send(text); };
        if (main->is_current())
            deliver();
        else
            main->post(std::move(deliver));
    };
    if (closed_ || !jsc_value_is_object(message)) {
        responder(Reply{false, "malformed command call"});
        return;
    }
    // The call carries only a name and arguments: the window and the page's address are ours.
    dispatch_call(app_.acl(), app_.command_handler(), shared_from_this(), string_property(message, "cmd"),
                  string_property(message, "args"), std::move(responder));
}

}  // namespace tabro::framework::gtk
