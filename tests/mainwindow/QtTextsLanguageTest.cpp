// Qt's own texts (the standard buttons of the prompt service's message boxes) follow the program's
// language: the stored language at start-up, and every switch of the language menu.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "MainWindowTestSupport.h"
#include "foundation/ClientState.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/PromptService.h"
#include "ui/ScriptedPromptService.h"

namespace {

// Shows a message box through the program's own (Qt) prompt service and returns the texts of its
// buttons, left to right, without their mnemonic marks; the box is closed with Escape.
QStringList ButtonTexts(ui::MsgBoxButtons buttons) {
    QStringList texts;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        poll.stop();
        for (QAbstractButton* button : box->buttons()) texts << button->text().remove(QLatin1Char('&'));
        box->reject();
    });
    poll.start();
    ui::PromptService* scripted = ui::InstallPromptService(nullptr);
    ui::MsgBox(QStringLiteral("?"), buttons);
    ui::InstallPromptService(scripted);
    return texts;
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

}  // namespace
