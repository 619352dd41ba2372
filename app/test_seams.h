// The shell's test seams: what a test or a benchmark may change about a whole run of
// ProgramMain. The program itself sets none of them.
#pragma once

namespace zorvane::test_seams {

// Called on the GUI thread right after the main window is shown, before the message loop runs,
// so that a test can drive the window from inside the run. nullptr (the default) calls nothing.
void SetWindowShownHook(void (*hook)());

}  // namespace zorvane::test_seams
