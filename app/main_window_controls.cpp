/*
 * Gives a fresh set of the main window's controls, each holding only its first text and no widget;
 * the window or a run without one attaches widgets afterwards.
 */
#include "app/main_window_controls.h"

namespace zorvane {
namespace {

const Text kInitialKeyword("KQ");
const Text kSearchCaption("\xCB\xD1\xCB\xF7\xCD\xFA\xCD\xFA");            // 搜索旺旺
const Text kPageCount("\xD2\xBB\xB9\xB2\x30\xD2\xB3");                    // 一共0页
const Text kCurrentPage("\xB5\xB1\xC7\xB0\xB2\xE9\xD5\xD2\x30\xD2\xB3");  // 当前查找0页

}  // namespace

MainWindowControls MakeMainWindowControls() {
  using platform::ControlKind;
  using platform::MakeControl;
  // 按钮2 starts on kStopCaption, so a search begun before any click goes on, and the first toggle
  // turns it into the stop request.
  return {
      .编辑框1 = MakeControl(ControlKind::kEditBox, kInitialKeyword),
      .编辑框2 = MakeControl(ControlKind::kEditBox),
      .按钮1 = MakeControl(ControlKind::kButton, kSearchCaption),
      .按钮2 = MakeControl(ControlKind::kButton, kStopCaption),
      .标签2 = MakeControl(ControlKind::kLabel, kPageCount),
      .标签3 = MakeControl(ControlKind::kLabel, kCurrentPage),
      .列表框1 = MakeControl(ControlKind::kListBox),
  };
}

}  // namespace zorvane
