// Deactivation by recipient number against the simulated gateway: whatever form a number was
// written in when it was sent, the normalised number the dialog sends deactivates its pending
// messages, and those to other numbers stay pending.
#include <QDir>
#include <QPushButton>
#include <QRadioButton>

#include "GatewayFixture.h"
#include "GatewaySimulator.h"
#include "foundation/LanguageTexts.h"
#include "journals/frmDeactivatePendingSMS.h"
#include "telvio112/Booster.h"

using namespace client;
using namespace sendlogtest;
using gatewaysim::GatewaySimulator;

namespace {

class DeactivationByNumber : public GatewayTestBase {
protected:
    // One message to each number as written, pending at the gateway until 2030.
    void SubmitPending(const QStringList& numbers, const QString& referencePrefix) {
        telvio112::Booster b;
        PrepareSubmission(b);
        for (int i = 0; i < numbers.size(); ++i)
            b.AddRecipientEx(numbers[i], referencePrefix + QString::number(i + 1), QString(), "01012030120000");
        b.SendTextSMS();
        ASSERT_EQ(b.ErrorCode(), 1) << b.ErrorDescription().toStdString();
    }
    bool Deactivated(const QByteArray& reference) {
        for (const auto& m : sim.Model().Messages())
            if (m.reference == reference) return m.deactivated;
        ADD_FAILURE() << "no message " << reference.toStdString();
        return false;
    }
};

}  // namespace

TEST_F(DeactivationByNumber, EachWrittenFormOfANumberMatchesTheNumberAtTheGateway) {
    struct Form {
        const char* what;
        QString journal;  // as the journal row holds it (as it was sent)
        QString other;    // the same number as another job sent it
    };
    const Form forms[] = {
        {"international with plus and blanks", "+49 170 1234567", "0049-170-1234567"},
        {"international with two zeros", "0041 79 123 45 67", "+41791234567"},
        {"Swiss mobile written nationally", "079 765 43 21", "+41 (79) 765 43 21"},
        {"national number", "044 1234567", "0044/1234567"},
        {"without any prefix", "49 171 7654321", "+49 171 7654321"},
    };
    QStringList journalNumbers;
    QStringList otherNumbers;
    for (const Form& f : forms) {
        AddRow(
            {.name = QString(), .recipient = f.journal, .reference = QString("J_%1").arg(journalNumbers.size() + 1)});
        journalNumbers << f.journal;
        otherNumbers << f.other;
    }
    SubmitPending(journalNumbers, "J_");
    SubmitPending(otherNumbers, "O_");
    SubmitPending({"+49 170 1234568"}, "N_");  // a neighbouring number
    sim.ClearRecords();

    auto log = OpenSendLog();
    Select(*log->grdSendLog, 1, static_cast<int>(std::size(forms)));
    frmDeactivatePendingSMS dialog(state, *log);
    dialog.optDeactivateSMSBasedOnMobileNumbers->setChecked(true);
    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    // Every message to the selected numbers, however written: two per number.
    prompts.ExpectMessageBox(
        {.textContains = GetLanguageText(1, 861).replace("<\?\?\?>", QString::number(2 * std::size(forms))),
         .icon = ui::MsgBoxIcon::Information});
    dialog.cmdOk->click();
    prompts.VerifyAllShown();
    for (size_t i = 0; i < std::size(forms); ++i) {
        SCOPED_TRACE(forms[i].what);
        EXPECT_TRUE(Deactivated(QByteArray("J_") + QByteArray::number(static_cast<int>(i + 1))));
        EXPECT_TRUE(Deactivated(QByteArray("O_") + QByteArray::number(static_cast<int>(i + 1))));
    }
    EXPECT_FALSE(Deactivated("N_1"));
}
