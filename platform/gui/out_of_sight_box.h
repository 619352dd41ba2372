// Edit boxes that lie wholly outside their window, where nobody can see them nor reach them with
// the mouse, as the page store 编辑框2 lies beyond the main window's right edge. Decoding a page
// of hundreds of kilobytes and laying it out is most of what writing it costs, so such a box is
// filled only once it is needed: when it gains the focus (the user tabs into it) or comes in
// sight. Until then it shows nothing, and reads give its control's kept content as always.
// Internal to the platform layer; GUI thread only.
#pragma once

#include <QWidget>

#include "platform/gui/control.h"
#include "text/text.h"

namespace zorvane::platform {

// Puts `content` into the edit box `box`, attached to `control`. A box in sight, or with the
// focus, shows it at once; one out of sight lets go of what it showed and is filled from the
// control's kept content once it is needed.
void PutEditContent(QWidget* box, Control control, const Text& content);

}  // namespace zorvane::platform
