// The list of the current job's lines: a model of twenty million lines is shown, scrolled,
// walked with the keys and the mouse, and reset, while the list asks only for the lines on the
// screen.
#include <gtest/gtest.h>

#include <QAbstractListModel>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "MainWindowTestSupport.h"
#include "foundation/LineListView.h"

using client::LineListView;

namespace {

class CountingLines : public QAbstractListModel {
public:
    int rows = 20000000;
    mutable int64_t asked = 0;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return QVariant();
        ++asked;
        return QStringLiteral("line %1").arg(index.row());
    }
    void Reset(int count) {
        beginResetModel();
        rows = count;
        endResetModel();
    }
};

class LineList : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::EnsureApplication();
        view = std::make_unique<LineListView>();
        view->resize(300, 200);
        view->SetModel(&lines);
        view->show();
        Paint();
    }
    void Paint() { view->viewport()->grab(); }
    // Lines asked for by the last steps: a few screens of them, not the list.
    void ExpectOnlyTheScreenAsked() {
        EXPECT_LE(lines.asked, 10 * (view->VisibleRows() + 1));
        lines.asked = 0;
    }

    CountingLines lines;
    std::unique_ptr<LineListView> view;
};

}  // namespace

TEST_F(LineList, ShowsScrollsAndWalksTwentyMillionLinesByWhatIsOnScreen) {
    ExpectOnlyTheScreenAsked();
    const int visible = view->VisibleRows();
    ASSERT_GT(visible, 3);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), lines.rows - visible);

    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_End);
    Paint();
    EXPECT_EQ(view->CurrentRow(), lines.rows - 1);
    EXPECT_EQ(view->TopRow(), lines.rows - visible);
    ExpectOnlyTheScreenAsked();

    QTest::keyClick(view.get(), Qt::Key_PageUp);
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(view->CurrentRow(), lines.rows - 2 - visible);
    QTest::keyClick(view.get(), Qt::Key_Home);
    Paint();
    EXPECT_EQ(view->CurrentRow(), 0);
    EXPECT_EQ(view->TopRow(), 0);
    ExpectOnlyTheScreenAsked();

    // The scroll bar dragged to the middle, a click on the third line there.
    view->verticalScrollBar()->setValue(10000000);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, 2 * view->RowHeight() + 1));
    Paint();
    EXPECT_EQ(view->CurrentRow(), 10000002);
    ExpectOnlyTheScreenAsked();

    // A reset shows the list from its start again, without a current line.
    lines.Reset(5);
    Paint();
    EXPECT_EQ(view->TopRow(), 0);
    EXPECT_EQ(view->CurrentRow(), -1);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(view->CurrentRow(), 0);
    QTest::keyClick(view.get(), Qt::Key_End);
    EXPECT_EQ(view->CurrentRow(), 4);
    EXPECT_EQ(view->RowAt(4 * view->RowHeight() + 1), 4);
    EXPECT_EQ(view->RowAt(5 * view->RowHeight() + 1), -1);
}
