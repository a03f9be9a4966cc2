#include "mainwindow/StartUpFlow.h"

#include <QApplication>

#include "mainwindow/frmSMSVantor.h"
#include "ui/PromptService.h"
#include "vb/VbError.h"

namespace client {

std::unique_ptr<frmSMSVantor> LoadMainWindow(ClientState& state, const QString& commandLine) {
    auto window = std::make_unique<frmSMSVantor>(state);
    InstallGeneralSettingsDialog(*window);
    try {
        window->FormLoadWithoutSubClassing(commandLine);
    } catch (const vb::VbError& e) {
        ui::MsgBox(e.Description(), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Critical, ui::MsgBoxDefault::Button1,
                   state.ApplicationTitle);
        return nullptr;
    } catch (const std::exception& e) {
        ui::MsgBox(QString::fromLocal8Bit(e.what()), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Critical,
                   ui::MsgBoxDefault::Button1, state.ApplicationTitle);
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
