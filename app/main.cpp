// Zorvane: collects seller ids from the marketplace's search result pages.
#include "app/shell.h"

int main(int argc, char** argv) { return zorvane::ProgramMain(argc, argv); }
