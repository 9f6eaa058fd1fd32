// Whether a desktop answers: the display is opened with its own client library and closed
// again before any toolkit starts, so a display that is named but dead is found here and
// not by a toolkit that aborts the process or waits for ever.
#ifndef ZAV_DISPLAY_PROBE_H
#define ZAV_DISPLAY_PROBE_H

#include <chrono>
#include <string>

#include "platform/widgets/winui.h"

namespace winui {

// What the probe read from the environment: the platform asked for (QT_QPA_PLATFORM, empty
// when unset), DISPLAY and WAYLAND_DISPLAY, and the folder of a relative Wayland socket.
struct DisplayEnvironment {
  std::string platform;
  std::string x11;
  std::string wayland;
  std::string runtime_dir;
};
WINUI_EXPORT DisplayEnvironment CurrentDisplayEnvironment();

// The desktop platform a front end can start on ("xcb" or "wayland"), or empty when none
// answers within the time given: nothing named, a server that refuses or is gone, an
// unknown host, a socket file nobody listens on, or a platform without a desktop
// (offscreen, minimal). An X display is tried before a Wayland one unless Wayland is asked for.
WINUI_EXPORT std::string ProbeDisplay(const DisplayEnvironment& environment,
                                      std::chrono::milliseconds limit = std::chrono::milliseconds(3000));

}  // namespace winui

#endif
