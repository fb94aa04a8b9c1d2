// Times a program's start on the X display: from just before exec to the
// first map of a top-level window at least MIN_WIDTH pixels wide (its main
// window; a tray icon is smaller), and the processor time its threads used
// by then (which a busy machine stretches less than the wall clock). Then
// waits SETTLE_MS, reads the program's resident memory, ends it with SIGTERM
// (SIGKILL after 5 s) and prints
//   ms=MILLISECONDS cpu_ms=MILLISECONDS rss_kb=KILOBYTES
// Exit status 1 when the window did not come within 20 s.
// Usage: startup_timer MIN_WIDTH SETTLE_MS COMMAND [ARGS...]
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct TFree {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using TReply = std::unique_ptr<T, TFree>;

struct TDisconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

long ResidentKb(pid_t Pid) {
  std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
  std::string key;
  long value = -1;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      break;
    }
    status.ignore(1 << 16, '\n');
  }
  return value;
}

// The time on a processor of all the program's threads, from the scheduler's
// statistics (nanoseconds, first field of each thread's schedstat).
double ProcessorMs(pid_t Pid) {
  double ns = 0;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(Pid) + "/task", error)) {
    std::ifstream stat(task.path() / "schedstat");
    double run = 0;
    if (stat >> run) ns += run;
  }
  return ns / 1e6;
}

bool WideEnough(xcb_connection_t* X, xcb_window_t Window, int MinWidth) {
  TReply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(X, xcb_get_geometry(X, Window), nullptr));
  return geometry && geometry->width >= MinWidth;
}

// Waits for the first wide window to be mapped; false after the deadline.
bool WaitForWindow(xcb_connection_t* X, int MinWidth, Clock::time_point Deadline) {
  pollfd fd{xcb_get_file_descriptor(X), POLLIN, 0};
  while (Clock::now() < Deadline) {
    while (TReply<xcb_generic_event_t> event{xcb_poll_for_event(X)}) {
      if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) continue;
      const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
      if (WideEnough(X, map->window, MinWidth)) return true;
    }
    if (xcb_connection_has_error(X)) return false;
    poll(&fd, 1, 100);
  }
  return false;
}

void End(pid_t Pid) {
  kill(Pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(Pid, nullptr, WNOHANG) == Pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(Pid, SIGKILL);
  waitpid(Pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: startup_timer MIN_WIDTH SETTLE_MS COMMAND [ARGS...]\n");
    return 2;
  }
  const int minWidth = std::atoi(argv[1]);
  const int settleMs = std::atoi(argv[2]);
  std::unique_ptr<xcb_connection_t, TDisconnect> x(xcb_connect(nullptr, nullptr));
  if (xcb_connection_has_error(x.get())) {
    std::fprintf(stderr, "startup_timer: no X display\n");
    return 2;
  }
  // Every map of a top-level window is reported to a client watching the root's substructure.
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->root;
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  TReply<xcb_generic_error_t> error(xcb_request_check(
      x.get(), xcb_change_window_attributes_checked(x.get(), root, XCB_CW_EVENT_MASK, &mask)));
  if (error) return 2;

  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  const bool shown = WaitForWindow(x.get(), minWidth, start + std::chrono::seconds(20));
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const double cpuMs = ProcessorMs(pid);
  if (shown) std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
  const long rss = ResidentKb(pid);
  End(pid);
  if (!shown) {
    std::fprintf(stderr, "startup_timer: no window from %s\n", argv[3]);
    return 1;
  }
  std::printf("ms=%.2f cpu_ms=%.2f rss_kb=%ld\n", ms, cpuMs, rss);
  return 0;
}
