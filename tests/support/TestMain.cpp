// The main of every test program: what start-up registers (component types, state hooks, console
// commands) is registered first, as in the game, then the tests run. The import is linked in, not
// loaded as the binary's module.
#include "app/Modules.h"
#include "app/Startup.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    cadence::RegisterComponents();
    cadence::UseLinkedImport(&songimport::LinkedModule());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
