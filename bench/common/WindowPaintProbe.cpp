// window-paint-probe [--windows N] [--memory] -- PROGRAM ARGS...
// Starts PROGRAM and prints the milliseconds from its start until the N-th window of that process
// (one that carries its _NET_WM_PID and is at least 100 x 50 pixels; N is 1 by default) is first
// drawn on screen, then stops it. Pop-ups that rest in one place cover each other, so the N-th
// window is the one on top. Watches every new top-level window with the X Damage extension.
// With --memory, the process's peak memory (maximum resident set, KiB) so far follows on the same
// line. Exit status 0 with the figures on standard output, 1 on timeout or failure.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/damage.h>
#include <xcb/xcb.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

long windowPid(xcb_connection_t* c, xcb_window_t w, xcb_atom_t pidAtom) {
    const auto cookie = xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, cookie, nullptr), &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) < 4) {
        return -1;
    }
    return *static_cast<uint32_t*>(xcb_get_property_value(reply.get()));
}

// VmHWM of a running process, in KiB; -1 when it cannot be read.
long peakKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

bool bigEnough(int width, int height) {
    return width >= 100 && height >= 50;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t wanted = 1;
    bool memory = false;
    int first = 1;
    for (;;) {
        if (first + 1 < argc && std::strcmp(argv[first], "--windows") == 0) {
            wanted = static_cast<std::size_t>(std::max(1, std::atoi(argv[first + 1])));
            first += 2;
        } else if (first < argc && std::strcmp(argv[first], "--memory") == 0) {
            memory = true;
            ++first;
        } else {
            break;
        }
    }
    if (first < argc && std::strcmp(argv[first], "--") == 0) {
        ++first;
    }
    if (first >= argc) {
        std::fputs("usage: window-paint-probe [--windows N] [--memory] -- PROGRAM ARGS...\n", stderr);
        return 1;
    }

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fputs("window-paint-probe: no X display\n", stderr);
        return 1;
    }
    const xcb_query_extension_reply_t* damageExt = xcb_get_extension_data(c, &xcb_damage_id);
    if (damageExt == nullptr || !damageExt->present) {
        std::fputs("window-paint-probe: the X server lacks the Damage extension\n", stderr);
        return 1;
    }
    std::free(xcb_damage_query_version_reply(
        c, xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[first], nullptr, nullptr, argv + first, environ) != 0) {
        std::perror("window-paint-probe: start");
        return 1;
    }

    std::vector<xcb_window_t> seen;
    double result = -1;
    const Clock::time_point deadline = start + std::chrono::seconds(30);
    pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (result < 0 && Clock::now() < deadline) {
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (event == nullptr) {
            poll(&pfd, 1, 50);
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
            xcb_damage_create(c, xcb_generate_id(c), e->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(c);
        } else if (type == XCB_MAP_NOTIFY) {
            // Unmanaged windows (the pop-ups) are seen when they map, in the order they map.
            const auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
            std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
                xcb_get_geometry_reply(c, xcb_get_geometry(c, e->window), nullptr), &std::free);
            if (geometry && bigEnough(geometry->width, geometry->height) &&
                std::find(seen.begin(), seen.end(), e->window) == seen.end() &&
                windowPid(c, e->window, pidAtom) == child) {
                seen.push_back(e->window);
            }
        } else if (type == damageExt->first_event + XCB_DAMAGE_NOTIFY) {
            // A window manager reparents managed windows, so their map is not seen on the root:
            // those are seen at their first drawing.
            const auto* e = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            if (bigEnough(e->geometry.width, e->geometry.height) &&
                std::find(seen.begin(), seen.end(), e->drawable) == seen.end() &&
                windowPid(c, e->drawable, pidAtom) == child) {
                seen.push_back(e->drawable);
            }
            if (seen.size() >= wanted && seen[wanted - 1] == e->drawable) {
                result = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            }
            xcb_damage_subtract(c, e->damage, XCB_NONE, XCB_NONE);
            xcb_flush(c);
        }
        std::free(event);
    }
    const long kib = memory ? peakKib(child) : 0;
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(c);
    if (result < 0) {
        std::fprintf(stderr, "window-paint-probe: %zu of %zu windows seen, the last not drawn within 30 s\n",
                     seen.size(), wanted);
        return 1;
    }
    if (memory) {
        std::printf("%.1f %ld\n", result, kib);
    } else {
        std::printf("%.1f\n", result);
    }
    return 0;
}
