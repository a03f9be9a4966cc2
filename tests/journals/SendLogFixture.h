#pragma once
// What the send journal tests share: a main window on a fixture database in a temporary program
// folder, journal rows written straight into the file, and the prompts answered from a script.
#include <gtest/gtest.h>

#include <QString>
#include <QVariant>
#include <memory>

#include "MainWindowTestSupport.h"
#include "db/Database.h"
#include "db/Transaction.h"
#include "foundation/ClientState.h"
#include "foundation/SettingsStore.h"
#include "journals/frmSendLog.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/FlexGrid.h"
#include "ui/FormRegistry.h"
#include "ui/ScriptedPromptService.h"
#include "vb/OleDate.h"

namespace sendlogtest {

inline double D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return vb::ToOleDate(vb::CivilDateTime{y, mo, d, h, mi, s});
}

// One SendJournal row; unset texts are Null.
struct JournalRow {
    int32_t jobId = 1;
    QVariant name{};
    QVariant recipient{};
    QVariant reference{};
    QVariant message = QStringLiteral("Hello");
    QVariant deferred{};
    QVariant status = QStringLiteral("???");
    QVariant submission{};
    QVariant notification{};
    QVariant reasonCode{};
    QVariant statusText{};
    QVariant reasonText{};
    QVariant notificationBuffered{};
    QVariant reasonCodeBuffered{};
    QVariant reasonTextBuffered{};
    QVariant memo1{};
    QVariant memo2{};
};

class SendLogTestBase : public ::testing::Test {
protected:
    void SetUp() override { mwtest::EnsureApplication(); }
    void TearDown() override { ui::SetModalHook({}); }

    // The main window on the fixture database (after the rows and settings are in place).
    client::frmSMSVantor& Main() {
        if (!main_) {
            main_ = client::LoadMainWindow(state, QString());
            EXPECT_TRUE(main_);
        }
        return *main_;
    }
    std::unique_ptr<client::frmSendLog> OpenSendLog() { return std::make_unique<client::frmSendLog>(state, Main()); }
    db::Database Db() const { return folder.Open(); }

    int64_t AddRow(const JournalRow& r) {
        db::Database d = Db();
        d.Execute(
            QStringLiteral("INSERT INTO SendJournal (lJobID, sName, sRecipient, sTransactionReferenceNumber, sMessage, "
                           "dDeferredDeliveryTime, sDeliveryStatus, dSubmissionDate, dNotificationDate, sReasonCode, "
                           "sDeliveryStatusText, sReasonText, dNotificationDateBuffered, sReasonCodeBuffered, "
                           "sReasonTextBuffered, sMemo1, sMemo2) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            {static_cast<qlonglong>(r.jobId), r.name, r.recipient, r.reference, r.message, r.deferred, r.status,
             r.submission, r.notification, r.reasonCode, r.statusText, r.reasonText, r.notificationBuffered,
             r.reasonCodeBuffered, r.reasonTextBuffered, r.memo1, r.memo2});
        return d.LastInsertKey();
    }
    // Rows 1..count with names "Name i", numbers "00491700000i" and references "REF_i" (in one
    // transaction: hundreds of rows are written at once).
    void AddRows(int count, int32_t jobId = 1) {
        db::Database d = Db();
        db::Transaction tx(d);
        for (int i = 1; i <= count; ++i) {
            AddRow({.jobId = jobId,
                    .name = QStringLiteral("Name %1").arg(i),
                    .recipient = QStringLiteral("004917%1").arg(i, 6, 10, QLatin1Char('0')),
                    .reference = QStringLiteral("REF_%1").arg(i)});
        }
        tx.Commit();
    }
    QVariant Field(int64_t id, const QString& column) const {
        return Db().Scalar(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM SendJournal WHERE lID = ?"),
                           {static_cast<qlonglong>(id)});
    }
    // Selects the grid rows from..to (anchor at from).
    static void Select(ui::FlexGrid& grid, int from, int to, int col = 1) {
        grid.SetRow(from);
        grid.SetCol(col);
        grid.SetRowSel(to);
        grid.SetColSel(col);
    }

    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    mwtest::ProgramFolder folder;
    client::ClientState state;

private:
    std::unique_ptr<client::frmSMSVantor> main_;
};

}  // namespace sendlogtest
