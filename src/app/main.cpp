#include "app/App.h"
#include "app/Version.h"

#include "BuildCommit.h"

#include <malloc.h>

int main(int argc, char** argv) {
    // Every game decodes its song (about 20 MB of samples) on a download thread. glibc raises its mmap
    // threshold to the size of the first such buffer freed, so later songs came from the heaps and stayed
    // resident when freed: a long session grew by a song or two. A fixed threshold keeps big buffers
    // mapped, and freeing one gives it back.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    cadence::SetBuildCommit(CADENCE_BUILD_COMMIT);
    return cadence::RunApp(argc, argv);
}
