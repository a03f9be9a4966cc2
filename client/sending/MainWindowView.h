#pragma once
// What the windows that the main window opens (the send journal and job log, the imports) use of
// it: the owner of their windows, the program's state and settings, the account boxes, the
// recipients list and the refresh of its data controls after they changed the database. The main
// window implements it; those windows never see the main window's own class.
#include <QString>
#include <cstdint>

#include "sending/JobWindowView.h"

class QWidget;

namespace client {

struct ClientState;
class SettingsStore;
class MainWindowSettingsView;

class MainWindowView : public JobWindowView {
public:
    // The main window as owner of the windows it opens.
    virtual QWidget* Widget() = 0;
    virtual ClientState& State() = 0;
    // The settings of the open database, and the window's settings controls (for loading them
    // anew after an import of settings).
    virtual SettingsStore& Settings() = 0;
    virtual MainWindowSettingsView* SettingsView() = 0;
    // The data controls of the phone book, the templates and the settings read the database anew.
    virtual void RefreshPhonebook() = 0;
    virtual void RefreshTemplates() = 0;
    virtual void RefreshSettings() = 0;
    // Appends one row to the recipients list: name, number, Variable1 to Variable3.
    virtual void AppendRecipientRow(const QString& name, const QString& number, const QString& variable1 = QString(),
                                    const QString& variable2 = QString(), const QString& variable3 = QString()) = 0;
    // Rebuilds the current-job list and summary labels in the language.
    virtual void UpdateCurrentJobPreview(int16_t nLanguage) = 0;
};

}  // namespace client
