// The display probe: dead, refusing, unknown and silent displays count as none, quickly and
// without starting any toolkit; a listening Wayland socket counts only with a plugin for it.
#include "platform/widgets/display_probe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/testing/winui_test_driver.h"
#include "platform/widgets/winui.h"

namespace {

using winui::DisplayEnvironment;
using winui::ProbeDisplay;

// A Unix socket at the path: listening, or left behind by a server that is gone (bound,
// then closed without removing the file).
int UnixSocketAt(const std::string& path, bool listening) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << path;
  if (listening) {
    EXPECT_EQ(listen(fd, 4), 0);
    return fd;
  }
  close(fd);
  return -1;
}

class DisplayProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("zav-probe-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(DisplayProbe, DisplaysThatDoNotAnswerCountAsNone) {
  // A stale local X socket: a display number nobody else uses, its socket file left behind.
  const int number = 60000 + getpid() % 5000;
  const std::string stale_x = "/tmp/.X11-unix/X" + std::to_string(number);
  const bool made_stale_x = std::filesystem::is_directory("/tmp/.X11-unix") && !std::filesystem::exists(stale_x);
  if (made_stale_x) UnixSocketAt(stale_x, false);
  UnixSocketAt((folder_ / "wayland-stale").string(), false);

  std::string stale_display = ":";
  stale_display += std::to_string(number);
  std::string stale_screen = stale_display;
  stale_screen += ".0";
  struct Case {
    const char* what;
    DisplayEnvironment environment;
  };
  const std::string runtime = folder_.string();
  const Case cases[] = {
      {"nothing named", {"", "", "", runtime}},
      {"a local display with no socket", {"", ":59999", "", runtime}},
      {"a stale local X socket", {"", stale_display, "", runtime}},
      {"a screen of a stale local X socket", {"", stale_screen, "", runtime}},
      {"a TCP display that refuses", {"", "127.0.0.1:59000", "", runtime}},
      {"an unknown host", {"", "nohost.invalid:0", "", runtime}},
      {"a Wayland name with no socket", {"", "", "zav-no-such-socket", runtime}},
      {"a stale Wayland socket", {"", "", "wayland-stale", runtime}},
      {"a Wayland socket and no runtime folder", {"", "", "wayland-stale", ""}},
      {"X asked for, Wayland named", {"xcb", "", "wayland-stale", runtime}},
      {"offscreen asked for", {"offscreen", ":0", "", runtime}},
      {"minimal asked for", {"minimal", ":0", "", runtime}},
      {"a framebuffer asked for", {"linuxfb", ":0", "", runtime}},
  };
  for (const Case& c : cases) EXPECT_EQ(ProbeDisplay(c.environment), "") << c.what;
  if (made_stale_x) std::filesystem::remove(stale_x);
}

TEST_F(DisplayProbe, AServerThatAcceptsAndNeverAnswersCostsTheTimeLimit) {
  // A TCP "X server" that takes the connection and never sends its setup reply.
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  ASSERT_EQ(bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(server, 4), 0);
  socklen_t length = sizeof(address);
  ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);
  if (port <= 6000) {
    close(server);
    GTEST_SKIP() << "port " << port << " is no X display's";
  }
  const DisplayEnvironment silent{"", "127.0.0.1:" + std::to_string(port - 6000), "", ""};
  EXPECT_EQ(ProbeDisplay(silent, std::chrono::milliseconds(300)), "");
  close(server);  // the helper thread's connection fails and it ends
}

TEST_F(DisplayProbe, AListeningWaylandSocketIsAWaylandDisplay) {
  const int fd = UnixSocketAt((folder_ / "wayland-zav").string(), true);
  EXPECT_EQ(ProbeDisplay({"", "", "wayland-zav", folder_.string()}), "wayland");
  EXPECT_EQ(ProbeDisplay({"", "", (folder_ / "wayland-zav").string(), ""}), "wayland");
  EXPECT_EQ(ProbeDisplay({"wayland", ":59999", "wayland-zav", folder_.string()}), "wayland");
  EXPECT_EQ(ProbeDisplay({"xcb", "", "wayland-zav", folder_.string()}), "");
  close(fd);
}

// Through the layer: a dead display of any kind means no front end, so a modal loop answers
// -1 at once (the dialogs turn that into their display error) and the process goes on.
TEST_F(DisplayProbe, NoModalLoopRunsOnADeadDisplay) {
  winui_test::Uninstall();
  const int fd = UnixSocketAt((folder_ / "wayland-zav").string(), true);
  struct Case {
    const char* display;
    const char* wayland;
    const char* platform;
  };
  const Case cases[] = {
      {"localhost:10.0", nullptr, nullptr},
      {"nohost.invalid:0", nullptr, nullptr},
      {":59999", nullptr, nullptr},
      // A live Wayland socket, but the toolkit has no plugin for it here.
      {nullptr, "wayland-zav", nullptr},
      {":0", nullptr, "offscreen"},
      {":0", nullptr, "minimal"},
  };
  setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  for (const Case& c : cases) {
    c.display != nullptr ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
    c.wayland != nullptr ? setenv("WAYLAND_DISPLAY", c.wayland, 1) : unsetenv("WAYLAND_DISPLAY");
    c.platform != nullptr ? setenv("QT_QPA_PLATFORM", c.platform, 1) : unsetenv("QT_QPA_PLATFORM");
    const char* what = c.display != nullptr ? c.display : c.wayland;
    const bool wayland_plugin = c.wayland != nullptr && winui::ActiveFrontEnd() != nullptr;
    if (wayland_plugin) continue;  // a toolkit with Wayland support: that socket is a desktop
    EXPECT_FALSE(winui::CanRunModal()) << what;
    winui::Dialog dialog(0);
    EXPECT_EQ(dialog.DoModal(), -1) << what;
    EXPECT_FALSE(dialog.IsCreated());
  }
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("QT_QPA_PLATFORM");
  unsetenv("XDG_RUNTIME_DIR");
  close(fd);
}

}  // namespace
