#include "mainwindow/StartUpFlow.h"

#include <QApplication>
#include <QFileInfo>
#include <optional>

#include "foundation/ClientState.h"
#include "foundation/EditionProfile.h"
#include "foundation/FailureReport.h"
#include "foundation/LanguageTexts.h"
#include "foundation/LastLanguage.h"
#include "mainwindow/SavedCopyRecord.h"
#include "mainwindow/frmSMSVantor.h"
#include "os/Folders.h"
#include "ui/PromptService.h"
#include "vb/Strings.h"

namespace client {
namespace {

constexpr int kTextOpenCopy = 1084;
constexpr int kTextCopyOfMissingDatabase = 1085;
constexpr int kTextCopyOfDatabase = 1086;
constexpr int kTextNewEmptyDatabase = 1087;
constexpr int kTextCopyOfIncompleteMove = 1094;
constexpr int kTextRenamedDatabase = 1210;
constexpr int kTextOpenRenamed = 1211;

}  // namespace

QString CommandLineDatabasePath(const QString& commandLine) {
    if (commandLine.isEmpty() || commandLine == QLatin1String("DESIGNMODE")) return {};
    return commandLine.contains(QLatin1Char('/')) ? commandLine : os::ProgramFolder() + QLatin1Char('/') + commandLine;
}

QString OfferSavedCopyAtStart(const QString& commandLine, int language) {
    QString database = CommandLineDatabasePath(commandLine);
    const bool byDefault = database.isEmpty();
    if (byDefault)
        database = os::ProgramFolder() + QLatin1Char('/') + QString::fromLatin1(edition::kDefaultDatabaseFile);
    const std::optional<SavedCopy> saved = SavedCopyFor(database);
    if (!saved) return commandLine;
    const QFileInfo there(database);
    const bool missing = !there.exists() && !there.isSymLink();
    if (saved->copy.isEmpty()) {
        // Renamed whole while the program had it open: the file at its new name is the database.
        QString text = FillTextMarks(GetLanguageText(language, kTextRenamedDatabase), {database, saved->movedTo}) +
                       vb::kCrLf + vb::kCrLf + GetLanguageText(language, kTextOpenRenamed);
        if (byDefault)
            text += QLatin1Char(' ') + FillTextMarks(GetLanguageText(language, kTextNewEmptyDatabase), {database});
        if (ShowStartMessage(text, ui::MsgBoxIcon::Exclamation, language, ui::MsgBoxButtons::YesNo) !=
            ui::MsgBoxResult::Yes) {
            // A new database takes the name (or the one named is not there): the record has been told.
            ForgetSavedCopy(database);
            return commandLine;
        }
        // Kept: the next start on the old name, which still leads nowhere, asks again.
        return saved->movedTo;
    }
    const QString& copy = saved->copy;
    // Told once, whatever the answer: the copy stays where it is, and Open Database finds it.
    ForgetSavedCopy(database);
    // A file renamed where another program wrote before it held the last changes: both places.
    const QString what =
        !saved->movedTo.isEmpty()
            ? FillTextMarks(GetLanguageText(language, kTextCopyOfIncompleteMove), {database, saved->movedTo, copy})
            : FillTextMarks(GetLanguageText(language, missing ? kTextCopyOfMissingDatabase : kTextCopyOfDatabase),
                            {database, copy});
    QString text = what + vb::kCrLf + vb::kCrLf + GetLanguageText(language, kTextOpenCopy);
    // Without the copy, the first start makes a new database in the missing one's place.
    if (missing && byDefault)
        text += QLatin1Char(' ') + FillTextMarks(GetLanguageText(language, kTextNewEmptyDatabase), {database});
    if (ShowStartMessage(text, ui::MsgBoxIcon::Exclamation, language, ui::MsgBoxButtons::YesNo) !=
        ui::MsgBoxResult::Yes)
        return commandLine;
    return copy;
}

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
