// Zorvane: collects seller ids from the marketplace's search result pages.
#include "app/shell.h"
#include "search/search_worker.h"

int main() {
  zorvane::BindSearchButton(&zorvane::StartSearch);
  return zorvane::ProgramMain();
}
