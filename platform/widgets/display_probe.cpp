// The display probe: an X connection through xcb (where it is installed) or a plain
// connection to the Wayland socket, tried on a helper thread so that a host that never
// answers costs the time limit and no more.
#include "platform/widgets/display_probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#ifdef ZAV_WIDGETS_WITH_XCB
#include <xcb/xcb.h>
#endif

namespace winui {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

#ifndef ZAV_WIDGETS_WITH_XCB
// A local display's socket: ":N" or ":N.S" (also "unix:N").
std::string LocalXSocket(const std::string& display) {
  std::string rest = display;
  if (rest.rfind("unix:", 0) == 0) rest = rest.substr(4);
  if (rest.empty() || rest[0] != ':') return std::string();
  const std::string number = rest.substr(1, rest.find('.') == std::string::npos ? std::string::npos : rest.find('.') - 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return std::string();
  return "/tmp/.X11-unix/X" + number;
}
#endif

bool ConnectsToUnixSocket(const std::string& path) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int socket_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_fd < 0) return false;
  const bool connected = connect(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(socket_fd);
  return connected;
}

// Opens the X display and closes it again: true only when the server accepted us.
bool XDisplayAnswers(const std::string& display) {
  if (display.empty()) return false;
#ifdef ZAV_WIDGETS_WITH_XCB
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool answered = connection != nullptr && xcb_connection_has_error(connection) == 0;
  if (connection != nullptr) xcb_disconnect(connection);
  return answered;
#else
  // Without xcb only a local server's socket can be tried.
  return ConnectsToUnixSocket(LocalXSocket(display));
#endif
}

bool WaylandAnswers(const DisplayEnvironment& environment) {
  if (environment.wayland.empty()) return false;
  const std::string& name = environment.wayland;
  if (name[0] == '/') return ConnectsToUnixSocket(name);
  if (environment.runtime_dir.empty()) return false;
  return ConnectsToUnixSocket(environment.runtime_dir + "/" + name);
}

std::string ProbeNow(const DisplayEnvironment& environment) {
  const std::string& asked = environment.platform;
  const bool wayland_first = asked.rfind("wayland", 0) == 0;
  if (!asked.empty() && asked != "xcb" && !wayland_first) return std::string();
  if (wayland_first) return WaylandAnswers(environment) ? "wayland" : std::string();
  if (XDisplayAnswers(environment.x11)) return "xcb";
  if (asked.empty() && WaylandAnswers(environment)) return "wayland";
  return std::string();
}

}  // namespace

DisplayEnvironment CurrentDisplayEnvironment() {
  DisplayEnvironment environment;
  // Only the first of a list of platforms is the one the toolkit tries first.
  environment.platform = Environment("QT_QPA_PLATFORM");
  environment.platform = environment.platform.substr(0, environment.platform.find(';'));
  environment.x11 = Environment("DISPLAY");
  environment.wayland = Environment("WAYLAND_DISPLAY");
  environment.runtime_dir = Environment("XDG_RUNTIME_DIR");
  return environment;
}

std::string ProbeDisplay(const DisplayEnvironment& environment, std::chrono::milliseconds limit) {
  struct Outcome {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::string platform;
  };
  auto outcome = std::make_shared<Outcome>();
  // A connection that never answers keeps only this helper thread, which ends on its own
  // when the connection finally fails.
  std::thread([outcome, environment] {
    std::string platform = ProbeNow(environment);
    const std::lock_guard<std::mutex> lock(outcome->lock);
    outcome->platform = std::move(platform);
    outcome->done = true;
    outcome->finished.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(outcome->lock);
  if (!outcome->finished.wait_for(lock, limit, [&] { return outcome->done; })) return std::string();
  return outcome->platform;
}

}  // namespace winui
