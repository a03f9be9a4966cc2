#include "ProgramStart.h"

#include "OrphanedLogNotice.h"
#include "ProgramFolderSetup.h"
#include "StartNames.h"
#include "db/OrphanedLog.h"
#include "foundation/ClientState.h"
#include "foundation/FailureReport.h"
#include "foundation/LastLanguage.h"
#include "mainwindow/StartUpFlow.h"
#include "ui/PromptService.h"

namespace client {

std::optional<QString> PrepareStart(ClientState& state, int argc, const char* const* argv, const QString& commandLine,
                                    const QString& shippedFolder) {
    const int language = LastUsedLanguage();
    // A name the program could not find (a database, a program folder whose bytes are not UTF-8)
    // ends the start before anything is made in its place.
    if (const QString refusal = UnusableStartNameText(argc, argv, language); !refusal.isEmpty()) {
        ShowStartMessage(refusal, ui::MsgBoxIcon::Critical, language);
        return std::nullopt;
    }
    // A log that belongs to no database, found where a database is made or opened, is put aside
    // and the user told.
    InstallOrphanedLogNotice(state);
    // A database deleted or moved to another drive while the program had it open: the start says
    // where the program's copy of it is, before a new one could be made at its name; one renamed
    // whole: where it is now.
    const QString startOn = OfferSavedCopyAtStart(commandLine, language);
    QString error;
    try {
        if (!PrepareProgramFolder(startOn, shippedFolder, error)) {
            ShowStartMessage(error, ui::MsgBoxIcon::Critical, language);
            return std::nullopt;
        }
    } catch (const db::LogInUseError& e) {
        ShowStartMessage(FailureDescription(language, e), ui::MsgBoxIcon::Critical, language);
        return std::nullopt;
    }
    return startOn;
}

}  // namespace client
