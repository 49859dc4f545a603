#pragma once
// What the X server of the test shows of one process: its top-level windows by title and
// whether they are on screen, and the close request a window manager would send. Without a
// window manager running, top-level windows are the root window's own children.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tabro::test {

struct XWindow {
    unsigned long id = 0;
    bool viewable = false;  // mapped, and so are its ancestors
};

// The top-level windows of `pid` (by _NET_WM_PID) titled exactly `title`, tray icons left out.
std::vector<XWindow> x_windows_of(pid_t pid, const std::string& title);

// Whether one of them is on screen.
bool x_window_shown(pid_t pid, const std::string& title);

// Sends WM_DELETE_WINDOW, as a window manager does when the user closes the window.
bool x_close_request(unsigned long window);

// Polls `done` until it holds or the limit passes.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace tabro::test
