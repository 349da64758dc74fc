// The catalogue and progress readers call into the main screen through gamelinks; the fuzz targets that
// build them without the screens answer those calls here.
#include "gameplay/GameLinks.h"

namespace gamelinks {
int CurSceneID() { return -1; }
void MainScreenInitIfFirstTime() {}
}  // namespace gamelinks
