#include "x11/x_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <memory>
#include <thread>

namespace tabro::test {
namespace {

using Display_ = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

Display_ open_display() { return Display_(XOpenDisplay(nullptr), &XCloseDisplay); }

int ignore_error(Display*, XErrorEvent*) { return 0; }

// Other tests share the X server and create and destroy windows while we walk the tree: a
// window gone between the listing and a look at it answers BadWindow, which Xlib's default
// handler turns into an exit. Errors on our own short-lived connection are ignored meanwhile
// (the calls then read as "no such property").
class IgnoredXErrors {
public:
    explicit IgnoredXErrors(Display* display) : display_(display), previous_(XSetErrorHandler(ignore_error)) {}
    ~IgnoredXErrors()
    {
        XSync(display_, False);  // errors still in flight arrive under our handler
        XSetErrorHandler(previous_);
    }

private:
    Display* display_;
    XErrorHandler previous_;
};

// One property of a window: its type (None when absent), format and raw items.
struct Property {
    Atom type = None;
    int format = 0;
    std::string bytes;
    unsigned long count = 0;
};

Property property(Display* display, Window window, const char* name, Atom type, long length)
{
    Property p;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, length, False, type, &p.type, &p.format,
                           &p.count, &after, &data) != Success)
        p.type = None;
    if (data != nullptr && p.type != None) {
        const std::size_t item = p.format == 32 ? sizeof(long) : static_cast<std::size_t>(p.format / 8);
        p.bytes.assign(reinterpret_cast<char*>(data), p.count * item);
    }
    if (data) XFree(data);
    return p;
}

std::string title_of(Display* display, Window window)
{
    // _NET_WM_NAME (UTF-8) first, as GTK sets both.
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const auto net_name = property(display, window, "_NET_WM_NAME", utf8, 1024);
    if (net_name.type == utf8 && net_name.format == 8 && !net_name.bytes.empty()) return net_name.bytes;
    std::string title;
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) title = name;
    if (name) XFree(name);
    return title;
}

long pid_of(Display* display, Window window)
{
    const auto pid = property(display, window, "_NET_WM_PID", XA_CARDINAL, 1);
    if (pid.format != 32 || pid.count != 1) return -1;
    long value = 0;
    std::memcpy(&value, pid.bytes.data(), sizeof value);
    return value;
}

// A tray icon without a tray host is a small top-level window waiting to be embedded.
bool is_tray_icon(Display* display, Window window)
{
    return property(display, window, "_XEMBED_INFO", AnyPropertyType, 2).type != None;
}

}  // namespace

std::vector<XWindow> x_windows_of(pid_t pid, const std::string& title)
{
    std::vector<XWindow> found;
    auto display = open_display();
    if (!display) return found;
    IgnoredXErrors ignored(display.get());
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count; ++i) {
        if (pid_of(display.get(), children[i]) != pid || title_of(display.get(), children[i]) != title ||
            is_tray_icon(display.get(), children[i]))
            continue;
        XWindowAttributes attributes{};
        const bool read = XGetWindowAttributes(display.get(), children[i], &attributes);
        found.push_back({children[i], read && attributes.map_state == IsViewable});
    }
    if (children) XFree(children);
    return found;
}

bool x_window_shown(pid_t pid, const std::string& title)
{
    for (const auto& w : x_windows_of(pid, title))
        if (w.viewable) return true;
    return false;
}

bool x_close_request(unsigned long window)
{
    auto display = open_display();
    if (!display) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display.get(), window, False, NoEventMask, &event) != 0;
    XSync(display.get(), False);
    return sent;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace tabro::test
