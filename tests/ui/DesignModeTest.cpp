// The program started with the command line "DESIGNMODE": no window hooks a control.
#include <gtest/gtest.h>
#include <QApplication>
#include <QScrollBar>
#include <QTabWidget>
#include <QWheelEvent>

#include "foundation/GridHelpers.h"

namespace {

// QApplication takes argc by reference and goes on using it and argv, so both live at namespace
// scope rather than inside EnsureApplication.
int argc = 2;
char program[] = "SMSVantor";
char designMode[] = "DESIGNMODE";
char* argv[] = {program, designMode, nullptr};

void EnsureApplication() {
    // An application that exists already keeps its own arguments; DESIGNMODE reaches Qt only when
    // this call creates it.
    if (!QApplication::instance()) new QApplication(argc, argv);
}

TEST(DesignModeTest, TheCommandLineDesignModeSwitchesTheHooksOff) {
    EnsureApplication();
    EXPECT_TRUE(client::RunningInDesignMode());
    // The match is exact: a second argument, lower case or an empty list gives false.
    EXPECT_FALSE(client::RunningInDesignMode({"DESIGNMODE", "x"}));
    EXPECT_FALSE(client::RunningInDesignMode({"designmode"}));
    EXPECT_FALSE(client::RunningInDesignMode({"/tmp/other.db"}));
    EXPECT_FALSE(client::RunningInDesignMode({}));

    ui::FlexGrid grid;
    grid.SetRows(200);
    grid.resize(300, 200);
    grid.show();
    QPointer<QObject> saved;
    client::HookGridWheel(saved, &grid);
    EXPECT_TRUE(saved.isNull());
    QWheelEvent wheel(QPointF(20, 20), grid.viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(grid.viewport(), &wheel);
    // 200 rows do not fit into 200 pixels, so there was room to scroll and a top row still at 1
    // shows that the wheel had no effect.
    EXPECT_EQ(grid.TopRow(), 1);

    QTabWidget tab;
    client::HookMainTabWheel(saved, {&tab, &grid, &grid, nullptr});
    EXPECT_TRUE(saved.isNull());

    // Unhooking in design mode writes nothing back: a hook made otherwise stays.
    QObject stranger;
    saved = &stranger;
    client::UnhookWheel(saved);
    EXPECT_EQ(saved.data(), &stranger);
}

}  // namespace
