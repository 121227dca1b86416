#include "app/Logger.h"
#include "ui/app/KtApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Test discovery runs the program without the test's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    SetMainThread();
    TKtApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
