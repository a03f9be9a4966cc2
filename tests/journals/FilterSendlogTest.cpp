// The send journal filter dialog: its lists, the entries that show the current filter, what Ok
// writes into the filter and the rebuilt grid, Cancel, and the lists of one job.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "SendLogFixture.h"
#include "foundation/LanguageTexts.h"
#include "journals/frmFilterSendlog.h"

using namespace client;
using namespace sendlogtest;

namespace {

class FilterSendlog : public SendLogTestBase {
protected:
    static QStringList Entries(const QComboBox& list) {
        QStringList entries;
        for (int i = 0; i < list.count(); ++i) entries << list.itemText(i);
        return entries;
    }
    static void Pick(QComboBox& list, int itemData) { list.setCurrentIndex(list.findData(itemData)); }
    static void PickText(QComboBox& list, const QString& text) { list.setCurrentIndex(list.findText(text)); }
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
    for (QComboBox* list :
         {filter.cboRecipientName, filter.cboRecipient, filter.cboDeliveryStatus, filter.cboReasonCode})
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
