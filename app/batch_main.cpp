// zorvane-batch: `zorvane --batch` with no window system loaded; zorvane hands its command line
// over to this program.
#include "app/batch.h"

int main(int argc, char** argv) { return zorvane::BatchMain(argc, argv); }
