#include "mainwindow/StartUpFlow.h"

#include <QApplication>

#include "foundation/ClientState.h"
#include "foundation/FailureReport.h"
#include "foundation/LastLanguage.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/PromptService.h"

namespace client {

std::unique_ptr<frmSMSVantor> LoadMainWindow(ClientState& state, const QString& commandLine) {
    auto window = std::make_unique<frmSMSVantor>(state);
    InstallGeneralSettingsDialog(*window);
    try {
        window->FormLoadWithoutSubClassing(commandLine);
    } catch (const std::exception& e) {
        // The settings may not have been read: the language the program last used.
        const int language = state.Language >= kLanguageEnglish && state.Language <= kLanguageSpanish
                                 ? state.Language
                                 : LastUsedLanguage();
        ShowStartMessage(FailureDescription(language, e), ui::MsgBoxIcon::Critical, language);
        return nullptr;
    }
    return window;
}

int RunProgram(QApplication& app, ClientState& state, const QString& commandLine) {
    std::unique_ptr<frmSMSVantor> window = LoadMainWindow(state, commandLine);
    if (!window) return 1;
    window->show();
    return app.exec();
}

}  // namespace client
