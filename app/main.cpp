// zorvane-window: Zorvane's window. The launcher (launcher.cpp, installed as zorvane) starts
// it for a command line without --batch.
#include "app/shell.h"
#include "web/cookie_import.h"

int main(int argc, char** argv) {
  zorvane::KeepCookiesOutOfCoreDumps();
  return zorvane::ProgramMain(argc, argv);
}
