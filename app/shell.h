// The application shell: start-up, the message loop, shutdown and the program state's lifecycle.
#pragma once

namespace zorvane {

// The whole life of the program on the main thread: start-up, the main window, the message
// loop and shutdown. Returns 0 once the main window has been closed; a fatal error, or a
// search thread still running at the close, ends the process from inside instead. Of the
// command line only `--cookies FILE` and `--cookies-from-browser BROWSER[:PROFILE]` are read
// (ReadGuiArguments, app/cookie_dialog.h).
int ProgramMain(int argc = 0, char** argv = nullptr);

// Tunes the process heap for the page-sized buffers of a search, and keeps storage back for the
// fatal error box to be made with once storage has run out. ProgramMain calls it first.
void PrepareStorageHeap();

// Called by ProgramMain before the main window is made; does nothing.
int StartupHook();

// Gives windowCensus a new empty array.
void CreateWindowCensus();

// The exit clean-up: releases encodedKeyword, searchUrl and the census with its records, in
// that order. ProgramMain runs it once, after the message loop, when no search thread is left;
// a fatal error ends the process without it.
void ReleaseProgramState();

}  // namespace zorvane
