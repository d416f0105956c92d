// Test entry point: one QApplication on the offscreen platform for the whole
// run, and a private HOME and XDG tree so that no test touches the user's files.
#include "support/temp_home.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    vorozo::test::TempHome home;  // must exist before QApplication reads the environment
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vorozo"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorozo"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
