// Zorvane: collects seller ids from the marketplace's search result pages.
#include "app/shell.h"

int main() { return zorvane::ProgramMain(); }
