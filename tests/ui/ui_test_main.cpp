// Runs the window tests inside one QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "tests/support/temp_dir.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    // Every window keeps a run log, and a bench's window its settings; the tests' stay out of the
    // user's own.
    const kestrel::testing::TempDir stateHome;
    setenv("XDG_STATE_HOME", stateHome.Path().c_str(), 1);
    const kestrel::testing::TempDir configHome;
    setenv("XDG_CONFIG_HOME", configHome.Path().c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
