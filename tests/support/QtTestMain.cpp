#include "TemporaryHome.h"
#include "app/AppIdentity.h"

#include <QApplication>
#include <gtest/gtest.h>

// Widget tests share one QApplication, made before any test runs.
int main(int argc, char** argv)
{
    TemporaryHome::Install();
    QApplication app(argc, argv);
    SetUpApplicationIdentity();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
