// zorvane-window: Zorvane's window. The launcher (launcher.cpp, installed as zorvane) starts
// it for a command line without --batch.
#include "app/shell.h"

int main(int argc, char** argv) { return zorvane::ProgramMain(argc, argv); }
