// The Send through the main window against the simulated gateway while another program writes to
// the same database file: its journal rows wait for that program's write lock without losing it to
// a program that takes it again at once, and a Send that cannot have it stops with the program's
// own notice in the window's language. Either way the journal holds exactly what the gateway has.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProcess>
#include <QSet>
#include <memory>

#include "GatewaySimulator.h"
#include "MainWindowTestSupport.h"
#include "OtherConnection.h"
#include "ParsedRequest.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "foundation/LanguageTexts.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "telvio112/Yield.h"
#include "ui/FlexGrid.h"
#include "ui/PromptService.h"

using namespace client;
using gatewaysim::GatewaySimulator;

namespace {

// Answers every message box with OK and keeps its text: the test looks afterwards at
// what the Send said.
class RecordedPrompts : public ui::PromptService {
public:
    RecordedPrompts() : previous_(ui::InstallPromptService(this)) {}
    ~RecordedPrompts() override { ui::InstallPromptService(previous_); }
    ui::MsgBoxResult ShowMessageBox(const ui::MessageBoxRequest& request) override {
        texts << request.text;
        return ui::MsgBoxResult::OK;
    }
    std::optional<QString> ShowFileDialog(const ui::FileDialogRequest&) override { return std::nullopt; }
    std::optional<ui::FontChoice> ShowFontDialog(const ui::FontDialogRequest&) override { return std::nullopt; }
    QAction* ShowPopupMenu(const ui::PopupMenuRequest&) override { return nullptr; }
    QStringList texts;

private:
    ui::PromptService* previous_;
};

// Text n of the language up to its first mark.
QString TextBeforeMark(int language, int n) {
    const QString text = GetLanguageText(language, n);
    return text.left(text.indexOf(QLatin1Char('<')));
}

class SendBesideAWriter : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::EnsureApplication();
        port = sim.Start(1).front();
        sim.Model().AddAccount({"user", "secret", 100000, false, false, false});
        GatewaySimulator::WriteHostsFile(folder.Path() + "/smshosts01.txt", {port});
        folder.PutSetting("Userkey", "user");
        folder.PutSetting("Password", "secret");
        folder.PutSetting("Originator", "0041791234567");
        folder.PutSetting("IPConfiguration", "1");
    }
    void TearDown() override { telvio112::SetYieldHook({}); }
    void Load(int recipients) {
        window = LoadMainWindow(state, QString());
        ASSERT_TRUE(window);
        window->txtSMS->setPlainText("Hello <Name>");
        ui::FlexGrid& grid = *window->grdRecipients;
        for (int i = 1; i <= recipients; ++i) {
            grid.AddItem(QString());
            grid.SetTextMatrix(grid.Rows() - 1, 0, QString("Name %1").arg(i));
            grid.SetTextMatrix(grid.Rows() - 1, 1, QString("0049170%1").arg(i, 5, 10, QChar('0')));
        }
    }
    // The references of the messages the gateway took, in order.
    QStringList GatewayReferences() {
        QStringList references;
        for (const auto& record : sim.Records()) {
            QByteArray note;
            const auto parsed = gatewaysim::InterpretRequestItems(record.items, &note);
            if (!parsed || parsed->method == "20" || parsed->method == "01") continue;
            for (const auto& r : parsed->recipients) references << QString::fromLatin1(r.reference);
        }
        return references;
    }
    QSet<QString> JournalReferences() {
        db::Database other = folder.Open();
        QSet<QString> references;
        db::Recordset rs(other, "select sTransactionReferenceNumber from SendJournal");
        for (; !rs.Eof(); rs.MoveNext()) references.insert(rs.Value("sTransactionReferenceNumber").toString());
        return references;
    }
    // Where the Send ended: the success notice or the program's own notice of the lock.
    void ExpectSentOrStoppedForTheLock(const RecordedPrompts& prompts, int language) {
        ASSERT_EQ(prompts.texts.size(), 2) << prompts.texts.join(" | ").toStdString();
        const QString& end = prompts.texts[1];
        const bool sent = end.contains(GetLanguageText(language, 180));
        EXPECT_TRUE(sent || end.contains(TextBeforeMark(language, 1190) + folder.DatabasePath()))
            << end.toStdString();
        const QStringList gateway = GatewayReferences();
        const QSet<QString> journal = JournalReferences();
        EXPECT_EQ(journal, QSet<QString>(gateway.begin(), gateway.end()));
        EXPECT_EQ(journal.size(), gateway.size());
        if (sent) EXPECT_EQ(gateway.size(), 3000);
    }

    mwtest::ProgramFolder folder;
    GatewaySimulator sim;
    quint16 port = 0;
    ClientState state;
    std::unique_ptr<frmSMSVantor> window;
};

}  // namespace

// Another program commits transactions of 100 rows back to back while a Send of 3,000 runs: the
// Send takes the lock between two of them for each of its batches.
TEST_F(SendBesideAWriter, ASendBesideAProgramCommittingBackToBackCompletesOrSaysWhyItStopped) {
    Load(3000);
    QProcess writer;
    writer.start(QStringLiteral(BUSY_WRITER_PEER), {folder.DatabasePath()});
    ASSERT_TRUE(writer.waitForStarted(60000));
    ASSERT_TRUE(writer.waitForReadyRead(60000));
    ASSERT_EQ(QString::fromLocal8Bit(writer.readLine()).trimmed(), "writing");

    RecordedPrompts prompts;
    window->cmdSend->click();
    writer.closeWriteChannel();
    ASSERT_TRUE(writer.waitForFinished(60000));
    // The writer went on writing meanwhile (it committed more than its first transaction).
    EXPECT_GT(QString::fromLocal8Bit(writer.readAll()).trimmed().toLong(), 1);
    ExpectSentOrStoppedForTheLock(prompts, kLanguageEnglish);
    EXPECT_FALSE(state.Runs.Active());
}

// Another program takes the write lock after the first batch went out and keeps it: the next
// batch stops the Send with the program's notice in the window's language, and nothing more goes
// to the gateway.
TEST_F(SendBesideAWriter, ALockKeptPastTheWaitStopsTheSendWithTheNoticeInTheLanguage) {
    folder.PutSetting("Language", "2");
    Load(300);
    ASSERT_EQ(state.Language, kLanguageGerman);
    db::Connection::SetBusyWait(state.CurrentDatabase.Handle(), 200);
    mwtest::OtherConnection other(folder.DatabasePath());
    bool holding = false;
    telvio112::SetYieldHook([&] {
        if (!holding && !GatewayReferences().isEmpty()) {
            other.HoldWriteLock();
            holding = true;
        }
        QCoreApplication::processEvents();
    });

    RecordedPrompts prompts;
    window->cmdSend->click();
    ASSERT_EQ(prompts.texts.size(), 2) << prompts.texts.join(" | ").toStdString();
    EXPECT_TRUE(prompts.texts[1].contains(TextBeforeMark(kLanguageGerman, 1190) + folder.DatabasePath()))
        << prompts.texts[1].toStdString();
    other.Release();
    EXPECT_EQ(GatewayReferences().size(), 100);
    const QStringList gateway = GatewayReferences();
    EXPECT_EQ(JournalReferences(), QSet<QString>(gateway.begin(), gateway.end()));
}
