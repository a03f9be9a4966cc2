#pragma once
// The loaded windows of the program, as the original runtime's forms collection: every window
// registers when it is loaded and leaves when it is unloaded (or destroyed). A language change
// reaches every loaded window through its AdjustLanguageSettings.
//
//   class frmSendLog : public QDialog, public ui::FormInterface {
//       void AdjustLanguageSettings(int16_t nLanguage) override;
//   };
//   ui::RegisterForm(this);                                 // in the load handler
//   ui::BroadcastAdjustLanguageSettings(state.Language);    // every loaded window, in load order
//   ui::ShowModal(frmFilterSendlog, this);                  // modal, owned by this window
#include <QList>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace ui {

// What every window of the client offers the registry.
class FormInterface {
public:
    virtual ~FormInterface() = default;
    // Sets all texts of the window in the language.
    virtual void AdjustLanguageSettings(int16_t nLanguage) = 0;
};

// Adds the window (once; a window registered again keeps its place). It leaves the registry by
// UnregisterForm or when it is destroyed.
void RegisterForm(QWidget* form);
void UnregisterForm(QWidget* form);
bool IsFormLoaded(const QWidget* form);
// The loaded windows in the order they were loaded.
QList<QWidget*> LoadedForms();
// The loaded window of that objectName, or null.
QWidget* FindLoadedForm(const QString& objectName);

// Calls AdjustLanguageSettings(nLanguage) on every loaded window in load order: through
// FormInterface, or else an invokable method of that name taking an int. A window loaded or
// unloaded by one of the calls is taken into account (each window is called at most once).
void BroadcastAdjustLanguageSettings(int16_t nLanguage);

// Shows the window modally (application-modal) with the owner as its owner window and returns
// when it is closed. Returns the dialog's result code (QDialog::Accepted/Rejected), 0 for other
// widgets.
int ShowModal(QWidget* form, QWidget* owner);
// The owner the window was last shown modally with (null when none).
QWidget* ModalOwner(const QWidget* form);

// For tests: when set, ShowModal shows the window without blocking, calls the hook with it (the
// hook plays the user) and closes the window afterwards if it is still open.
using ModalHook = std::function<void(QWidget* form)>;
void SetModalHook(ModalHook hook);

}  // namespace ui
