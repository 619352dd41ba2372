// The window system's side of the GUI services, over Qt 6 Widgets: the widgets that show the
// controls' kept state (control.h), message boxes and the event pump. For the program's windows
// (app/) and the platform's own Qt code.
#pragma once

#include <QWidget>

#include "platform/gui/control.h"

namespace zorvane::platform {

// Installs the window system's side of the GUI services: from here on message boxes are shown,
// events handled, and widgets attached to controls follow their writes. Call on the GUI thread,
// once the QApplication is made; later calls do nothing.
void StartWindowSystem();

// On the GUI thread: attaches `widget` to `control`, which it shows from now on. The widget takes
// the control's kept state at once (caption, content, items, disabled state) and then every write
// of the control, in the order the writes were made. What the user types into an edit box becomes
// its control's content. When the widget is destroyed it is detached, and the control goes on
// without it. Once for each widget; starts the window system when that has not been done.
void AttachWidget(Control control, QWidget* widget);

// Asks the desktop to open `address` in the default browser, from any thread; failures are not
// reported.
void OpenInBrowser(const Text& address);

}  // namespace zorvane::platform
