#include "TemporaryHome.h"
#include "app/AppIdentity.h"
#include "app/MainApp.h"
#include "platform/Lifecycle.h"

#include <gtest/gtest.h>

// Tests of the application and its windows run inside the program's own
// application object, started as the program starts it (without its first
// window): they make the windows the program makes.
int main(int argc, char** argv)
{
    TemporaryHome::Install();
    MainApp app(argc, argv);
    SetUpApplicationIdentity();
    app._Startup();
    // Without a session to restore, the start is over at once.
    Lifecycle::Program().Started();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
