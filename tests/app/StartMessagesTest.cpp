// The messages of the start, before any database has been read, are shown as every later message
// box: in the language the program last used (its text and Qt's buttons), under the program's
// title. A name that is not UTF-8 (1105), a database name whose log another program still uses
// (the live log, 1121) and a log that belonged to no database (1120), each on the program's own
// message boxes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <vector>

#include "ProgramStart.h"
#include "db/OrphanedLog.h"
#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "foundation/LastLanguage.h"
#include "foundation/QtTranslations.h"
#include "ui/PromptService.h"

namespace {

struct ShownBox {
    QString title;
    QString text;
    QStringList buttons;
    QString cancel;  // Qt's own "Cancel" while the box is shown: its buttons' language
};

// Runs show with the program's own (Qt) message boxes and returns each box it showed; every box
// is closed as soon as it is seen.
std::vector<ShownBox> BoxesShownBy(const std::function<void()>& show) {
    std::vector<ShownBox> boxes;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->property("seen").toBool()) return;
        box->setProperty("seen", true);
        ShownBox shown{box->windowTitle(), box->text(), {}, QCoreApplication::translate("QPlatformTheme", "Cancel")};
        for (QAbstractButton* button : box->buttons()) shown.buttons << button->text().remove(QLatin1Char('&'));
        boxes.push_back(shown);
        box->accept();
    });
    poll.start();
    ui::PromptService* installed = ui::InstallPromptService(nullptr);
    show();
    ui::InstallPromptService(installed);
    return boxes;
}

class StartMessages : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "start_messages";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        folder = dir.filePath(QStringLiteral("SMSVantor"));
        ::setenv("SMSVANTOR_HOME", qPrintable(folder), 1);
        ::setenv("TELVIO112_HOME", qPrintable(dir.filePath(QStringLiteral("component"))), 1);
        ::setenv("XDG_CONFIG_HOME", qPrintable(dir.filePath(QStringLiteral("config"))), 1);
        ASSERT_TRUE(QDir().mkpath(folder));
        shipped = dir.filePath(QStringLiteral("shipped"));
        ASSERT_TRUE(QDir().mkpath(shipped));
    }
    void TearDown() override {
        db::SetOrphanedLogObserver({});
        client::InstallQtTranslations(client::kLanguageEnglish);
        ::unsetenv("SMSVANTOR_HOME");
        ::unsetenv("TELVIO112_HOME");
    }
    std::optional<QString> Start(std::vector<const char*> argv = {"SMSVantor"}) {
        return client::PrepareStart(state, static_cast<int>(argv.size()), argv.data(), QString(), shipped);
    }

    QTemporaryDir dir;
    QString folder;
    QString shipped;
    client::ClientState state;
};

}  // namespace

TEST_F(StartMessages, SpeakTheLastLanguageWithItsButtonsUnderTheProgramsTitle) {
    const struct {
        int language;
        QStringList buttons;
        QString cancel;
    } languages[] = {{client::kLanguageGerman, {"OK"}, "Abbrechen"},
                     {client::kLanguageSpanish, {"Aceptar"}, "Cancelar"}};
    const QString database = folder + QStringLiteral("/SMSVantor.db");
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        client::RememberLanguage(l.language);
        const auto text = [&](int n) { return client::GetLanguageText(l.language, n); };
        std::vector<ShownBox> all;
        std::vector<ShownBox> shown;

        // A database name that is not UTF-8: the start ends.
        shown = BoxesShownBy([&] { EXPECT_FALSE(Start({"SMSVantor", "caf\xE9.db"}).has_value()); });
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].text.startsWith(text(1105).section(client::kTextMark, 0, 0)))
            << shown[0].text.toStdString();
        all.push_back(shown[0]);

        // Another program (sqlite3) has the default database open with rows in its log when the
        // file is renamed: the log stays in use at the old name, and the start makes nothing there.
        QProcess other;
        other.start(QStringLiteral("sqlite3"), {database});
        ASSERT_TRUE(other.waitForStarted());
        other.write(
            "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE t (x); "
            "INSERT INTO t VALUES ('only in the log');\n.print ready\n");
        ASSERT_TRUE(other.waitForReadyRead(10000));
        while (!other.readAllStandardOutput().contains("ready")) ASSERT_TRUE(other.waitForReadyRead(10000));
        ASSERT_TRUE(QFile::rename(database, folder + QStringLiteral("/Renamed.db")));
        shown = BoxesShownBy([&] { EXPECT_FALSE(Start().has_value()); });
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, client::FillTextMarks(text(1121), {database, database + QStringLiteral("-wal")}));
        EXPECT_FALSE(QFile::exists(database));
        all.push_back(shown[0]);

        // That program ends without taking its log along (killed): the next start puts the log
        // aside, says so, and makes the database.
        other.kill();
        other.waitForFinished();
        const std::vector<ShownBox> putAside = BoxesShownBy([&] { EXPECT_EQ(Start(), QString()); });
        ASSERT_EQ(putAside.size(), 1u);
        EXPECT_TRUE(putAside[0].text.startsWith(text(1120).section(client::kTextMark, 0, 0)))
            << putAside[0].text.toStdString();
        EXPECT_TRUE(QFile::exists(database));
        all.push_back(putAside[0]);

        for (const ShownBox& box : all) {
            EXPECT_EQ(box.title, QStringLiteral("SMS Vantor 1.41"));
            EXPECT_EQ(box.buttons, l.buttons);
            EXPECT_EQ(box.cancel, l.cancel);
        }
        db::SetOrphanedLogObserver({});
        for (const QString& name : QDir(folder).entryList(QDir::Files)) QFile::remove(folder + "/" + name);
    }
}
