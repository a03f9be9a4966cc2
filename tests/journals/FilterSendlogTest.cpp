// The send journal filter dialog: its lists, the entries that show the current filter, what Ok
// writes into the filter and the rebuilt grid, Cancel, the lists of one job, and the name and
// number lists that read the journal's values page by page (typing, stepping and their ends).
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QWheelEvent>
#include <functional>

#include "SendLogFixture.h"
#include "foundation/LanguageTexts.h"
#include "journals/frmFilterSendlog.h"
#include "ui/LazyComboBox.h"
#include "ui/LazyValueListModel.h"

using namespace client;
using namespace sendlogtest;

namespace {

class FilterSendlog : public SendLogTestBase {
protected:
    // Every entry, the name and number lists read to their ends as scrolling them would.
    static QStringList Entries(QComboBox& list) {
        if (auto* lazy = qobject_cast<ui::LazyComboBox*>(&list)) {
            ui::LazyValueListModel& model = *lazy->ValueModel();
            model.Arm();
            while (model.CanFetchBefore()) model.FetchBefore();
            while (model.canFetchMore()) model.fetchMore();
        }
        QStringList entries;
        for (int i = 0; i < list.count(); ++i) entries << list.itemText(i);
        return entries;
    }
    static void Pick(QComboBox& list, int itemData) { list.setCurrentIndex(list.findData(itemData)); }
    static void PickText(QComboBox& list, const QString& text) {
        Entries(list);
        list.setCurrentIndex(list.findText(text));
    }
    // The values as the journal groups them (Null shown empty; of the spellings of a value, the
    // largest in binary order), after "<No Filter>".
    QStringList GroupedValues(const QString& column) {
        QStringList values{GetLanguageText(1, 321)};
        db::Recordset rs(Db(), "SELECT max(" + column + " COLLATE BINARY) FROM SendJournal GROUP BY " + column +
                                   " ORDER BY " + column);
        for (; !rs.Eof(); rs.MoveNext()) values << rs.Value(0).toString();
        return values;
    }
    // Names 01..count, each twice, some in other case, with a Null and an empty one.
    void AddNames(int count) {
        AddRow({.name = QVariant()});
        AddRow({.name = QString("")});
        for (int i = 1; i <= count; ++i) {
            const QString name = QStringLiteral("Name %1").arg(i, 2, 10, QLatin1Char('0'));
            AddRow({.name = name, .recipient = QStringLiteral("004917%1").arg(i)});
            AddRow({.name = i % 3 == 0 ? name.toUpper() : name});
        }
    }
};

}  // namespace

TEST_F(FilterSendlog, ListsOfferTheJournalsValuesAndTheGatewaysCodes) {
    AddRow({.jobId = 1, .name = QString("Bert"), .recipient = QString("0049170222")});
    AddRow({.jobId = 1, .name = QString("Anna"), .recipient = QString("0049170111")});
    AddRow({.jobId = 2, .name = QString(""), .recipient = QString("0049170111")});
    AddRow({.jobId = 2, .name = QString("Anna"), .recipient = QString("0049170333")});
    auto log = OpenSendLog();
    frmFilterSendlog filter(state, *log);
    const QString none = GetLanguageText(1, 321);
    EXPECT_EQ(Entries(*filter.cboRecipientName), (QStringList{none, "", "Anna", "Bert"}));
    EXPECT_EQ(Entries(*filter.cboRecipient), (QStringList{none, "0049170111", "0049170222", "0049170333"}));
    EXPECT_EQ(Entries(*filter.cboDeliveryStatus),
              (QStringList{none, "???", "-1 " + GetLanguageText(1, 203), " 0 " + GetLanguageText(1, 204),
                           " 1 " + GetLanguageText(1, 205), " 2 " + GetLanguageText(1, 206)}));
    ASSERT_EQ(filter.cboReasonCode->count(), 50);
    EXPECT_EQ(filter.cboReasonCode->itemText(2), "000 " + GetLanguageText(1, 261));
    EXPECT_EQ(filter.cboReasonCode->itemData(13).toInt(), 100);
    EXPECT_EQ(filter.cboReasonCode->itemText(49), "208 " + GetLanguageText(1, 309));
    for (QComboBox* list : std::initializer_list<QComboBox*>{filter.cboRecipientName, filter.cboRecipient,
                                                             filter.cboDeliveryStatus, filter.cboReasonCode})
        EXPECT_EQ(list->currentData().toInt(), -10000) << list->objectName().toStdString();
    EXPECT_EQ(filter.windowTitle(), "Filter");
    EXPECT_EQ(filter.lblDeliveryStatus->text(), GetLanguageText(1, 403));

    // While the journal shows one job, names and numbers are that job's.
    state.SendLogFilter.JobIDFilterActive = true;
    state.SendLogFilter.JobIDFilterValue = 2;
    frmFilterSendlog jobFilter(state, *log);
    EXPECT_EQ(Entries(*jobFilter.cboRecipientName), (QStringList{none, "", "Anna"}));
    EXPECT_EQ(Entries(*jobFilter.cboRecipient), (QStringList{none, "0049170111", "0049170333"}));
}

TEST_F(FilterSendlog, OkWritesTheChoicesAndRebuildsTheGrid) {
    AddRow({.name = QString("Anna"),
            .recipient = QString("0049170111"),
            .status = QString("2"),
            .reasonCode = QString("001")});
    AddRow({.name = QString("Anna"),
            .recipient = QString("0049170111"),
            .status = QString("2"),
            .reasonCode = QString("007")});
    AddRow({.name = QString(""), .recipient = QString("0049170222")});
    auto log = OpenSendLog();
    {
        frmFilterSendlog filter(state, *log);
        PickText(*filter.cboRecipientName, "Anna");
        Pick(*filter.cboDeliveryStatus, 2);
        Pick(*filter.cboReasonCode, 1);
        filter.cmdOk->click();
        EXPECT_EQ(filter.result(), QDialog::Accepted);
    }
    const SendLogFilterSettings& f = state.SendLogFilter;
    EXPECT_TRUE(f.NameFilterActive);
    EXPECT_EQ(f.NameFilterValue, "Anna");
    EXPECT_FALSE(f.RecipientFilterActive);
    EXPECT_TRUE(f.DeliveryStatusFilterActive);
    EXPECT_EQ(f.DeliveryStatusFilterValue, 2);
    EXPECT_TRUE(f.ReasonCodeFilterActive);
    EXPECT_EQ(f.ReasonCodeFilterValue, 1);
    ASSERT_EQ(log->grdSendLog->Rows(), 2);
    EXPECT_EQ(log->grdSendLog->TextMatrix(1, 0), "1");

    // Reopened, the lists show the filter; "???" and an empty name are values of their own.
    {
        frmFilterSendlog filter(state, *log);
        EXPECT_EQ(filter.cboRecipientName->currentText(), "Anna");
        EXPECT_EQ(filter.cboDeliveryStatus->currentData().toInt(), 2);
        EXPECT_EQ(filter.cboReasonCode->currentData().toInt(), 1);
        PickText(*filter.cboRecipientName, "");
        Pick(*filter.cboDeliveryStatus, -5000);
        Pick(*filter.cboReasonCode, -10000);
        filter.cmdOk->click();
    }
    EXPECT_TRUE(f.NameFilterActive);
    EXPECT_EQ(f.NameFilterValue, "");
    EXPECT_EQ(f.DeliveryStatusFilterValue, -5000);
    EXPECT_FALSE(f.ReasonCodeFilterActive);
    ASSERT_EQ(log->grdSendLog->Rows(), 2);
    EXPECT_EQ(log->grdSendLog->TextMatrix(1, 0), "3");

    // Cancel changes nothing and rebuilds nothing.
    AddRow({.name = QString("")});
    {
        frmFilterSendlog filter(state, *log);
        EXPECT_EQ(filter.cboDeliveryStatus->currentText(), "???");
        Pick(*filter.cboDeliveryStatus, -10000);
        filter.cmdCancel->click();
    }
    EXPECT_TRUE(f.DeliveryStatusFilterActive);
    EXPECT_EQ(log->grdSendLog->Rows(), 2);
}

TEST_F(FilterSendlog, AnEmptyJournalStillOffersNoFilterAndOkClearsTheFilter) {
    auto log = OpenSendLog();
    state.SendLogFilter.NameFilterActive = true;
    state.SendLogFilter.NameFilterValue = "Gone";
    state.SendLogFilter.ReasonCodeFilterActive = true;
    state.SendLogFilter.ReasonCodeFilterValue = 0;
    frmFilterSendlog filter(state, *log);
    EXPECT_EQ(filter.cboRecipientName->count(), 1);
    EXPECT_EQ(filter.cboRecipientName->currentIndex(), -1);  // the remembered name is not there
    EXPECT_EQ(filter.cboReasonCode->currentText(), "000 " + GetLanguageText(1, 261));
    Pick(*filter.cboReasonCode, -10000);
    filter.cmdOk->click();
    EXPECT_TRUE(state.SendLogFilter.NameFilterActive);  // a list without a selection keeps its filter
    EXPECT_FALSE(state.SendLogFilter.ReasonCodeFilterActive);
}

TEST_F(FilterSendlog, NameAndNumberListsReadNothingUntilOpenedThenPageByPage) {
    AddNames(12);
    auto log = OpenSendLog();
    frmFilterSendlog filter(state, *log);
    ui::LazyValueListModel& names = *filter.cboRecipientName->ValueModel();
    EXPECT_EQ(names.HeldValues(), 0);
    EXPECT_EQ(filter.cboRecipientName->count(), 1);
    EXPECT_EQ(filter.cboRecipientName->currentData().toInt(), -10000);

    // Opening the list reads its first page; scrolling to its end reads on.
    names.SetPageSize(4);
    filter.show();
    filter.cboRecipientName->showPopup();
    EXPECT_EQ(names.HeldValues(), 4);
    filter.cboRecipientName->hidePopup();
    EXPECT_EQ(Entries(*filter.cboRecipientName), GroupedValues("sName"));
    EXPECT_EQ(filter.cboRecipientName->itemText(1), "");  // Null, then the empty name
    EXPECT_EQ(filter.cboRecipientName->itemText(2), "");
    EXPECT_EQ(filter.cboRecipientName->count(), 15);
    EXPECT_EQ(filter.cboRecipient->ValueModel()->HeldValues(), 0);

    // A value read on a later page is picked like any other.
    PickText(*filter.cboRecipientName, "Name 11");
    filter.cmdOk->click();
    EXPECT_TRUE(state.SendLogFilter.NameFilterActive);
    EXPECT_EQ(state.SendLogFilter.NameFilterValue, "Name 11");
    EXPECT_EQ(log->grdSendLog->Rows(), 3);
}

TEST_F(FilterSendlog, ARememberedValueIsShownAndTheListReadsAroundIt) {
    AddNames(12);
    auto log = OpenSendLog();
    for (const QString& remembered : {QString("name 06"), QString("")}) {
        SCOPED_TRACE(remembered.toStdString());
        state.SendLogFilter.NameFilterActive = true;
        state.SendLogFilter.NameFilterValue = remembered;
        frmFilterSendlog filter(state, *log);
        ui::LazyValueListModel& names = *filter.cboRecipientName->ValueModel();
        EXPECT_EQ(names.HeldValues(), 1);  // only the value itself was looked up
        EXPECT_EQ(filter.cboRecipientName->currentText().toUpper(), remembered.toUpper());  // as stored
        names.SetPageSize(3);
        EXPECT_EQ(Entries(*filter.cboRecipientName), GroupedValues("sName"));
        EXPECT_EQ(filter.cboRecipientName->currentIndex(), remembered.isEmpty() ? 1 : 8);
        filter.cmdOk->click();
        EXPECT_EQ(state.SendLogFilter.NameFilterValue.toUpper(), remembered.toUpper());
    }
}

TEST_F(FilterSendlog, TypingSelectsTheFirstValueThatBeginsWithIt) {
    AddNames(12);
    auto log = OpenSendLog();
    frmFilterSendlog filter(state, *log);
    ui::LazyComboBox& list = *filter.cboRecipientName;
    list.ValueModel()->SetPageSize(3);
    // The list is not all read: the search asks the journal.
    EXPECT_TRUE(list.Search("name 1"));
    EXPECT_EQ(list.currentText(), "Name 10");
    EXPECT_FALSE(list.Search("Zed"));
    EXPECT_EQ(list.currentText(), "Name 10");
    EXPECT_TRUE(list.Search("<no"));
    EXPECT_EQ(list.currentData().toInt(), -10000);
    // Once the list has been opened, a match comes with the values before it.
    list.ValueModel()->Arm();
    EXPECT_TRUE(list.Search("name 1"));
    EXPECT_EQ(list.currentText(), "Name 10");
    EXPECT_EQ(list.itemText(list.currentIndex() - 1).toUpper(), "NAME 09");
    // And so on the open list, where the view follows.
    filter.show();
    list.showPopup();
    EXPECT_TRUE(list.Search("name 05"));
    EXPECT_EQ(list.currentText(), "Name 05");
    EXPECT_EQ(list.view()->currentIndex().row(), list.currentIndex());
    list.hidePopup();
    // The numbers, all read: typing on the closed list finds them at once.
    QComboBox& numbers = *filter.cboRecipient;
    Entries(numbers);
    filter.show();
    numbers.setFocus();
    for (const QChar c : QStringLiteral("0049179")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&numbers, &press);
    }
    EXPECT_EQ(numbers.currentText(), "0049179");
}

TEST_F(FilterSendlog, StepsAndEndsOfTheNameListGoPastTheValuesItHolds) {
    // 1,200 names: more than two of the list's pages of 500.
    AddRows(1200);
    auto log = OpenSendLog();
    const QStringList all = GroupedValues("sName");  // "<No Filter>", then the names in order
    ASSERT_EQ(all.size(), 1201);

    const auto key = [](QWidget& w, Qt::Key k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&w, &press);
    };
    const auto wheel = [](QWidget& w, int angle) {
        QWheelEvent turn(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(&w, &turn);
    };
    const auto pick = [&](ui::LazyComboBox& list, int entry) {
        ASSERT_TRUE(list.Search(all[entry]));
        ASSERT_EQ(list.currentText(), all[entry]);
    };
    const std::function<void(ui::LazyComboBox&)> lastOfFirstPage = [](ui::LazyComboBox& l) {
        l.ValueModel()->Arm();
        l.setCurrentIndex(500);
    };
    struct Case {
        const char* what;
        int remembered;                                 // a name filter on all[n] when the dialog opens, or -1
        std::function<void(ui::LazyComboBox&)> before;  // where the user stands
        std::function<void(ui::LazyComboBox&)> action;  // on the closed list unless it opens it
        int expected;                                   // the entry chosen afterwards
    };
    const std::vector<Case> cases = {
        {"End on a list never opened", -1, {}, [&](auto& l) { key(l, Qt::Key_End); }, 1200},
        {"End once the first page is read", -1, [](auto& l) { l.ValueModel()->Arm(); },
         [&](auto& l) { key(l, Qt::Key_End); }, 1200},
        {"Down from the last value of the first page", -1, lastOfFirstPage, [&](auto& l) { key(l, Qt::Key_Down); },
         501},
        {"Page Down from the last value of the first page", -1, lastOfFirstPage,
         [&](auto& l) { key(l, Qt::Key_PageDown); }, 501},
        {"the wheel down from the last value of the first page", -1, lastOfFirstPage, [&](auto& l) { wheel(l, -120); },
         501},
        {"Down from a remembered name", 700, {}, [&](auto& l) { key(l, Qt::Key_Down); }, 701},
        {"Up from a remembered name", 700, {}, [&](auto& l) { key(l, Qt::Key_Up); }, 699},
        {"the wheel up from a remembered name", 700, {}, [&](auto& l) { wheel(l, 120); }, 699},
        {"Up 500 times after End (past the values End read)", -1, [&](auto& l) { key(l, Qt::Key_End); },
         [&](auto& l) {
             for (int i = 0; i < 500; ++i) key(l, Qt::Key_Up);
         },
         700},
        {"Up from a name found by typing", -1, [&](auto& l) { pick(l, 1100); }, [&](auto& l) { key(l, Qt::Key_Up); },
         1099},
        {"Home, then Down, after typing moved to the end", -1, [&](auto& l) { pick(l, 1150); },
         [&](auto& l) {
             key(l, Qt::Key_Home);
             EXPECT_EQ(l.currentIndex(), 0);
             key(l, Qt::Key_Down);
         },
         1},
        {"End of the open list",
         -1,
         {},
         [&](auto& l) {
             l.showPopup();
             key(*l.view(), Qt::Key_End);
             EXPECT_EQ(l.view()->currentIndex().row(), l.count() - 1);
             l.hidePopup();
         },
         1200},
        {"Home of the open list after typing moved to the end", -1, [&](auto& l) { pick(l, 1150); },
         [&](auto& l) {
             l.showPopup();
             key(*l.view(), Qt::Key_Home);
             l.hidePopup();
             key(l, Qt::Key_Down);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.SendLogFilter.NameFilterActive = c.remembered >= 0;
        state.SendLogFilter.NameFilterValue = c.remembered >= 0 ? all[c.remembered] : QString();
        frmFilterSendlog filter(state, *log);
        filter.show();
        ui::LazyComboBox& list = *filter.cboRecipientName;
        list.setFocus();
        if (c.before) c.before(list);
        c.action(list);
        EXPECT_EQ(list.currentText(), all[c.expected]);
        // The pick is what Ok filters on.
        filter.cmdOk->click();
        EXPECT_EQ(state.SendLogFilter.NameFilterValue, all[c.expected]);
        EXPECT_EQ(log->grdSendLog->Rows(), 2);
    }
}
