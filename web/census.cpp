#include "web/census.h"

#include <string>
#include <string_view>

#include "platform/windows/user32.h"
#include "web/program_state.h"

namespace zorvane {
namespace {

// A buffer of `size` spaces that the platform fills with a zero-terminated text; the text up to
// its first zero byte.
template <typename Query>
Text QueryText(platform::HWND hwnd, int size, Query query) {
  std::string buffer(static_cast<std::size_t>(size), ' ');
  query(hwnd, buffer.data(), size);
  return Text(std::string_view(buffer));
}

}  // namespace

platform::DWORD WindowProcessId(platform::HWND hwnd) {
  platform::DWORD processId = 0;
  platform::GetWindowThreadProcessId(hwnd, &processId);
  return processId;
}

platform::DWORD WindowThreadId(platform::HWND hwnd) {
  platform::DWORD processId = 0;
  return platform::GetWindowThreadProcessId(hwnd, &processId);
}

Text WindowTitle(platform::HWND hwnd) { return QueryText(hwnd, 256, platform::GetWindowTextA); }

Text WindowClassName(platform::HWND hwnd) { return QueryText(hwnd, 50, platform::GetClassNameA); }

platform::BOOL CensusCallback(platform::HWND hwnd, std::intptr_t /*unused*/) {
  if (platform::IsWindowVisible(hwnd) == 0) return 1;
  WindowInfo info{hwnd, WindowProcessId(hwnd), WindowThreadId(hwnd), WindowTitle(hwnd),
                  WindowClassName(hwnd)};
  // The shell makes the list at start-up; a census run before that (or after the clean-up)
  // makes it here rather than writing into nothing.
  if (!windowCensus) windowCensus.emplace();
  windowCensus->push_back(std::move(info));
  return 1;
}

std::int32_t CensusWindows(std::vector<WindowInfo>& list) {
  platform::EnumWindows(CensusCallback, 0);
  std::vector<WindowInfo> records;
  if (windowCensus) {
    records = *windowCensus;
    windowCensus->clear();
  }
  list = std::move(records);
  return static_cast<std::int32_t>(list.size());
}

platform::HWND FindProcessWindow(platform::DWORD processId) {
  std::vector<WindowInfo> list;
  CensusWindows(list);
  for (const WindowInfo& info : list) {
    if (info.processId == processId) return info.hwnd;
  }
  return 0;
}

}  // namespace zorvane
