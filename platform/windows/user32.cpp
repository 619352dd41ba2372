// The window queries on X11 through libxcb, on a connection of our own (libxcb connections may
// be used from any thread). Without an X display, or when Qt shows our windows elsewhere, the
// queries see our own top-level widgets only, as the window system's side gives them
// (window_system.h); a program that never installs that side has none.
#include "platform/windows/user32.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/windows/window_system.h"

namespace zorvane::platform {
namespace {

// Our own windows, through the window system's side when it is installed.
namespace own {

bool OffX11() {
  const WindowSystem* system = InstalledWindowSystem();
  return system != nullptr && system->offX11();
}

std::vector<HWND> TopLevelWindows() {
  const WindowSystem* system = InstalledWindowSystem();
  return system != nullptr ? system->ownTopLevelWindows() : std::vector<HWND>();
}

std::optional<OwnWindowFacts> Facts(HWND hwnd) {
  const WindowSystem* system = InstalledWindowSystem();
  return system != nullptr ? system->ownWindowFacts(hwnd) : std::nullopt;
}

DWORD GuiThreadId() {
  const WindowSystem* system = InstalledWindowSystem();
  return system != nullptr ? system->guiThreadId() : 0;
}

}  // namespace own

struct ConnectionCloser {
  void operator()(xcb_connection_t* connection) const noexcept { xcb_disconnect(connection); }
};
struct ReplyFree {
  void operator()(void* reply) const noexcept { std::free(reply); }  // NOLINT: xcb's malloc
};
template <typename T>
using Reply = std::unique_ptr<T, ReplyFree>;

struct XDisplay {
  std::unique_ptr<xcb_connection_t, ConnectionCloser> connection;
  xcb_window_t root = 0;
  xcb_atom_t clientListStacking = XCB_ATOM_NONE;
  xcb_atom_t clientList = XCB_ATOM_NONE;
  xcb_atom_t wmPid = XCB_ATOM_NONE;
  xcb_atom_t wmName = XCB_ATOM_NONE;
  xcb_atom_t utf8String = XCB_ATOM_NONE;
};

xcb_atom_t InternAtom(xcb_connection_t* connection, std::string_view name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data());
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The X display of $DISPLAY, connected and its atoms looked up once; nullptr when there is
// none, or when Qt shows our windows on another platform (then the census is of our own).
const XDisplay* Display() {
  static std::once_flag once;
  static XDisplay display;
  static bool usable = false;
  if (own::OffX11()) return nullptr;
  std::call_once(once, [] {
    if (std::getenv("DISPLAY") == nullptr) return;
    int screenNumber = 0;
    display.connection.reset(xcb_connect(nullptr, &screenNumber));
    xcb_connection_t* c = display.connection.get();
    if (xcb_connection_has_error(c) != 0) return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return;
    display.root = screens.data->root;
    display.clientListStacking = InternAtom(c, "_NET_CLIENT_LIST_STACKING");
    display.clientList = InternAtom(c, "_NET_CLIENT_LIST");
    display.wmPid = InternAtom(c, "_NET_WM_PID");
    display.wmName = InternAtom(c, "_NET_WM_NAME");
    display.utf8String = InternAtom(c, "UTF8_STRING");
    usable = true;
  });
  return usable ? &display : nullptr;
}

struct Property {
  xcb_atom_t type = XCB_ATOM_NONE;
  uint8_t format = 0;
  std::string value;
};

std::optional<Property> GetProperty(const XDisplay& display, xcb_window_t window, xcb_atom_t name) {
  if (name == XCB_ATOM_NONE) return std::nullopt;
  xcb_connection_t* c = display.connection.get();
  // Up to 1 MiB (the length is counted in 32-bit units), far more than any title.
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1U << 18);
  const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
  if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
  const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
  const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
  return Property{reply->type, reply->format, std::string(data, length)};
}

std::vector<xcb_window_t> WindowList(const Property& property) {
  std::vector<xcb_window_t> windows(property.value.size() / sizeof(xcb_window_t));
  if (!windows.empty()) {
    std::memcpy(windows.data(), property.value.data(), windows.size() * sizeof(xcb_window_t));
  }
  return windows;
}

// The top-level windows, the top of the stack first as Windows gives them: the window
// manager's stacking list, or its client list, or else the root window's children (which the
// server keeps from the bottom up).
std::vector<xcb_window_t> TopLevelWindows(const XDisplay& display) {
  std::vector<xcb_window_t> windows;
  // An empty list is what a window manager leaves behind when it has gone.
  if (auto stacking = GetProperty(display, display.root, display.clientListStacking);
      stacking && stacking->type == XCB_ATOM_WINDOW && stacking->format == 32) {
    windows = WindowList(*stacking);
    std::reverse(windows.begin(), windows.end());
    if (!windows.empty()) return windows;
  }
  if (auto clients = GetProperty(display, display.root, display.clientList);
      clients && clients->type == XCB_ATOM_WINDOW && clients->format == 32) {
    windows = WindowList(*clients);
    if (!windows.empty()) return windows;
  }
  xcb_connection_t* c = display.connection.get();
  const Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(c, xcb_query_tree(c, display.root), nullptr));
  if (!tree) return windows;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
  std::reverse(windows.begin(), windows.end());
  return windows;
}

// Copies `text` into the caller's buffer of `capacity` bytes, cut to capacity - 1 bytes and
// zero-terminated, as the Windows calls do. Gives the number of bytes copied.
int CopyOut(std::string_view text, char* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
  if (n > 0) std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

std::u16string Latin1(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size());
  for (const char byte : bytes) units.push_back(static_cast<unsigned char>(byte));
  return units;
}

// The text of an X window: _NET_WM_NAME (UTF-8), else WM_NAME (taken as Latin-1, which its
// STRING type is; other encodings pass byte for byte), in code page 936.
std::string XTitle(const XDisplay& display, xcb_window_t window) {
  if (auto name = GetProperty(display, window, display.wmName);
      name && name->type == display.utf8String && name->format == 8) {
    return EncodeCodePage(CP_GBK, DecodeCodePage(CP_UTF8, name->value));
  }
  if (auto name = GetProperty(display, window, XCB_ATOM_WM_NAME); name && name->format == 8) {
    const std::string_view value =
        std::string_view(name->value)
            .substr(0, std::min(name->value.size(), name->value.find('\0')));
    if (name->type == display.utf8String) {
      return EncodeCodePage(CP_GBK, DecodeCodePage(CP_UTF8, value));
    }
    if (name->type == XCB_ATOM_STRING) return EncodeCodePage(CP_GBK, Latin1(value));
    return std::string(value);
  }
  return {};
}

// The class part of WM_CLASS, the second of its two zero-terminated strings.
std::string XClassName(const XDisplay& display, xcb_window_t window) {
  const auto wmClass = GetProperty(display, window, XCB_ATOM_WM_CLASS);
  if (!wmClass || wmClass->format != 8) return {};
  const std::string& value = wmClass->value;
  const std::size_t instanceEnd = value.find('\0');
  if (instanceEnd == std::string::npos) return {};
  const std::string_view className(value.data() + instanceEnd + 1, value.size() - instanceEnd - 1);
  return EncodeCodePage(CP_GBK, Latin1(className.substr(0, className.find('\0'))));
}

DWORD XProcessId(const XDisplay& display, xcb_window_t window) {
  const auto pid = GetProperty(display, window, display.wmPid);
  if (!pid || pid->type != XCB_ATOM_CARDINAL || pid->format != 32 || pid->value.size() < 4) {
    return 0;
  }
  uint32_t value = 0;
  std::memcpy(&value, pid->value.data(), sizeof value);
  return value;
}

}  // namespace

BOOL EnumWindows(WNDENUMPROC callback, LPARAM value) {
  if (callback == nullptr) return 0;
  std::vector<HWND> windows;
  if (const XDisplay* display = Display()) {
    for (const xcb_window_t window : TopLevelWindows(*display)) windows.push_back(window);
  } else {
    windows = own::TopLevelWindows();
  }
  for (const HWND hwnd : windows) {
    if (callback(hwnd, value) == 0) return 0;
  }
  return 1;
}

BOOL IsWindowVisible(HWND hwnd) {
  if (hwnd == 0) return 0;
  if (const XDisplay* display = Display()) {
    xcb_connection_t* c = display->connection.get();
    const Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(hwnd)), nullptr));
    return attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED ? 1 : 0;
  }
  const auto facts = own::Facts(hwnd);
  return facts && facts->visible ? 1 : 0;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  DWORD pid = 0;
  if (const XDisplay* display = Display()) {
    pid = hwnd != 0 ? XProcessId(*display, static_cast<xcb_window_t>(hwnd)) : 0;
  } else if (own::Facts(hwnd)) {
    pid = GetCurrentProcessId();
  }
  if (processId != nullptr) *processId = pid;
  // Another process's threads are out of our sight; our windows belong to the GUI thread.
  return pid != 0 && pid == GetCurrentProcessId() ? own::GuiThreadId() : 0;
}

int GetWindowTextA(HWND hwnd, char* buffer, int capacity) {
  if (hwnd == 0) return CopyOut({}, buffer, capacity);
  if (const XDisplay* display = Display()) {
    return CopyOut(XTitle(*display, static_cast<xcb_window_t>(hwnd)), buffer, capacity);
  }
  const auto facts = own::Facts(hwnd);
  return CopyOut(facts ? EncodeCodePage(CP_GBK, facts->title) : std::string(), buffer, capacity);
}

int GetClassNameA(HWND hwnd, char* buffer, int capacity) {
  if (hwnd == 0) return CopyOut({}, buffer, capacity);
  if (const XDisplay* display = Display()) {
    return CopyOut(XClassName(*display, static_cast<xcb_window_t>(hwnd)), buffer, capacity);
  }
  const auto facts = own::Facts(hwnd);
  return CopyOut(facts ? EncodeCodePage(CP_GBK, facts->className) : std::string(), buffer,
                 capacity);
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

}  // namespace zorvane::platform
