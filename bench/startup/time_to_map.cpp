// How long a program takes from being started to its first window being mapped on the X screen,
// and the same for a second program, in turns, in one run.
//
//   time_to_map [--runs N] --a 'COMMAND A' --b 'COMMAND B'
//
// Each run starts the command, waits for the first window the window manager (or, without one,
// the X server) maps under the root window, then ends the program. Prints the median, minimum and
// maximum of each, and the median of the ratios A/B taken pair by pair. Needs $DISPLAY.

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> split(const std::string& command) {
    std::istringstream words(command);
    std::vector<std::string> out;
    for (std::string w; words >> w;) out.push_back(w);
    return out;
}

// Milliseconds from fork to the first MapNotify under the root window; -1 on failure.
double timeToMap(const std::string& command) {
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) return -1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);
    free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));  // the mask is in force now

    const std::vector<std::string> words = split(command);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    double ms = -1;
    while (xcb_generic_event_t* event = xcb_wait_for_event(x)) {
        const bool mapped = (event->response_type & ~0x80) == XCB_MAP_NOTIFY;
        free(event);
        if (mapped) {
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(x);
    usleep(200'000);  // let the window manager settle before the next run
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void report(const char* name, const std::vector<double>& v) {
    std::printf("%s: median %.1f ms (min %.1f, max %.1f) over %zu runs\n", name, median(v),
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), v.size());
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 9;
    std::string a, b;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--a")) a = argv[i + 1];
        if (!std::strcmp(argv[i], "--b")) b = argv[i + 1];
    }
    if (a.empty() || b.empty() || runs < 1) {
        std::fprintf(stderr, "usage: time_to_map [--runs N] --a 'COMMAND A' --b 'COMMAND B'\n");
        return 2;
    }
    timeToMap(a);  // a warm-up run of each: libraries into the page cache
    timeToMap(b);
    std::vector<double> ta, tb, ratios;
    for (int i = 0; i < runs; ++i) {
        const double x = timeToMap(a), y = timeToMap(b);
        if (x < 0 || y < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        ta.push_back(x);
        tb.push_back(y);
        ratios.push_back(x / y);
    }
    report("A", ta);
    report("B", tb);
    std::printf("A/B: median ratio %.2f (min %.2f, max %.2f)\n", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    return 0;
}
