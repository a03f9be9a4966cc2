// Qt's own texts (the standard buttons of the prompt service's message boxes) follow the program's
// language: the stored language at start-up, and every switch of the language menu.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <tuple>

#include "MainWindowTestSupport.h"
#include "foundation/ClientState.h"
#include "foundation/QtTranslations.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/PromptService.h"
#include "ui/ScriptedPromptService.h"

namespace {

// Runs show with the program's own (Qt) prompt service and returns the texts of the buttons of the
// first message box it shows, left to right, without their mnemonic marks; every box is closed
// with Escape.
QStringList ButtonTextsOfTheFirstBox(const std::function<void()>& show) {
    QStringList texts;
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        if (!seen) {
            for (QAbstractButton* button : box->buttons()) texts << button->text().remove(QLatin1Char('&'));
        }
        seen = true;
        box->reject();
    });
    poll.start();
    ui::PromptService* scripted = ui::InstallPromptService(nullptr);
    show();
    ui::InstallPromptService(scripted);
    return texts;
}

QStringList ButtonTexts(ui::MsgBoxButtons buttons) {
    return ButtonTextsOfTheFirstBox([buttons] { ui::MsgBox(QStringLiteral("?"), buttons); });
}

TEST(QtTextsLanguage, PromptButtonsSpeakTheLanguageOfTheWindows) {
    mwtest::EnsureApplication();
    mwtest::ProgramFolder folder;
    folder.PutSetting(QStringLiteral("Language"), QStringLiteral("3"));  // Spanish, only by the setting
    client::ClientState state;
    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    auto window = client::LoadMainWindow(state, QString());
    ASSERT_TRUE(window);

    EXPECT_TRUE(ButtonTexts(ui::MsgBoxButtons::OKCancel).contains(QStringLiteral("Cancelar")));
    EXPECT_TRUE(ButtonTexts(ui::MsgBoxButtons::YesNo).contains(QStringLiteral("Sí")));

    window->mnuLanguage[2]->trigger();
    EXPECT_TRUE(ButtonTexts(ui::MsgBoxButtons::OKCancel).contains(QStringLiteral("Abbrechen")));
    EXPECT_TRUE(ButtonTexts(ui::MsgBoxButtons::YesNo).contains(QStringLiteral("Nein")));

    window->mnuLanguage[1]->trigger();
    EXPECT_EQ(ButtonTexts(ui::MsgBoxButtons::OKCancel), QStringList({"OK", "Cancel"}));
}

// A message box of the start-up itself speaks the stored language too: the report of a key file
// that cannot open the stored password comes before the windows get their texts.
TEST(QtTextsLanguage, AStartUpMessageSpeaksTheStoredLanguage) {
    mwtest::EnsureApplication();
    for (const auto& [language, yes, no] : {std::tuple{"2", "Ja", "Nein"}, std::tuple{"3", "Sí", "No"}}) {
        SCOPED_TRACE(language);
        mwtest::ProgramFolder folder;
        folder.PutSetting(QStringLiteral("Language"), QString::fromLatin1(language));
        folder.PutSetting(QStringLiteral("Password"), QStringLiteral("PROT1:c2VhbGVkIHdpdGggYW5vdGhlciBrZXk="));
        // A key file of the wrong size: the report offers a new key (Yes/No), answered No.
        ASSERT_TRUE(QDir().mkpath(folder.Path() + "/config/SMSVantor"));
        QFile key(folder.Path() + "/config/SMSVantor/protection.key");
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write("half a key");
        key.close();
        client::ClientState state;
        ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
        std::unique_ptr<client::frmSMSVantor> window;
        const QStringList buttons =
            ButtonTextsOfTheFirstBox([&] { window = client::LoadMainWindow(state, QString()); });
        ASSERT_TRUE(window);
        EXPECT_EQ(buttons.join(QLatin1Char('/')).toStdString(), std::string(yes) + "/" + no);
        window.reset();
        client::InstallQtTranslations(1);  // each case starts from Qt's own English
    }
}

}  // namespace
