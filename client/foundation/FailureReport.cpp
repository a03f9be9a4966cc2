/*
 * Turns a caught exception into one message box, or into silence when the database's notice tells
 * the user instead. ReportFailure rethrows a stored exception into ReportCurrentFailure, which
 * recovers its type and passes it to the ShowErrorOccurred overload for exceptions. That overload
 * picks between silence, the lost-database text and the general text, whose description comes from
 * FailureDescription. The choice depends on LostDatabase and DatabaseLostNoticeWaiting in the
 * client state, which are only read here.
 */
#include "foundation/FailureReport.h"

#include "db/DbError.h"
#include "db/OrphanedLog.h"
#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "foundation/LastLanguage.h"
#include "ui/PromptService.h"
#include "vb/Strings.h"
#include "vb/VbError.h"

namespace client {

namespace {
constexpr int kTextErrorOccured = 207;
constexpr int kTextLogInUse = 1121;
constexpr int kTextFileInUse = 1122;
constexpr int kTextLockedByAnotherProgram = 1190;
constexpr int kTextMovedFileRefusal = 1093;
constexpr int kTextLostUnnamed = 1081;
constexpr int kTextLostWithCopy = 1089;
constexpr int kTextLostNoCopy = 1090;

using Kind = db::Database::FileNameChange::Kind;

// What a window says of a failure of a database the user was told takes no writes.
QString LostDatabaseText(int language, const db::Database::FileNameChange& lost) {
    // An Unnamed change is settled first, so its text names only the old path even if savedPath is
    // filled.
    if (lost.kind == Kind::Unnamed)
        return FillTextMarks(GetLanguageText(language, kTextLostUnnamed), {lost.previousPath});
    if (lost.savedPath.isEmpty()) return FillTextMarks(GetLanguageText(language, kTextLostNoCopy), {lost.previousPath});
    return FillTextMarks(GetLanguageText(language, kTextLostWithCopy), {lost.previousPath, lost.savedPath});
}
}  // namespace

QString FailureDescription(const std::exception& error) {
    if (const auto* vbError = dynamic_cast<const vb::VbError*>(&error)) return vbError->Description();
    return QString::fromLocal8Bit(error.what());
}

// Errors that carry facts, such as paths or a waiting time, are worded from the language table;
// any other error falls through to the overload without a language, whose text is not translated
// here.
QString FailureDescription(int language, const std::exception& error) {
    // Before a database has been read, the language the program last used.
    if (language < kLanguageEnglish || language > kLanguageSpanish) language = LastUsedLanguage();
    if (const auto* inUse = dynamic_cast<const db::LogInUseError*>(&error))
        return FillTextMarks(GetLanguageText(language, kTextLogInUse), {inUse->DatabasePath(), inUse->LogPath()});
    if (const auto* locked = dynamic_cast<const db::FileInUseError*>(&error))
        return FillTextMarks(GetLanguageText(language, kTextFileInUse), {locked->Path()});
    // Dividing by 1000.0 keeps fractions of a second: 2500 ms is shown as 2.5, 2000 ms as 2.
    if (const auto* locked = dynamic_cast<const db::LockedByAnotherProgram*>(&error))
        return FillTextMarks(GetLanguageText(language, kTextLockedByAnotherProgram),
                             {locked->Path(), QString::number(locked->WaitedMs() / 1000.0)});
    if (const auto* moved = dynamic_cast<const db::MovedFileRefusal*>(&error))
        return FillTextMarks(GetLanguageText(language, kTextMovedFileRefusal), {moved->Path()});
    return FailureDescription(error);
}

QString ErrorOccurredText(int language, const QString& description) {
    return GetLanguageText(language, kTextErrorOccured) + vb::kCrLf + description;
}

void ShowErrorOccurred(const ClientState& state, const QString& description, QWidget* owner) {
    ui::MsgBox(ErrorOccurredText(state.Language, description), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation,
               ui::MsgBoxDefault::Button1, state.ApplicationTitle, owner);
}

bool ToldByDatabaseNotice(const ClientState& state, const std::exception& error) {
    const auto* dbError = dynamic_cast<const db::DbError*>(&error);
    // A waiting notice silences database errors only; a failure of another type is still reported.
    return dbError && (dbError->Told() || state.DatabaseLostNoticeWaiting);
}

bool CurrentDatabaseLost(const ClientState& state) {
    // The path comparison ends this state once a different database is open, even if LostDatabase
    // is still set.
    return state.LostDatabase && !state.DatabaseLostNoticeWaiting && state.CurrentDatabase.IsOpen() &&
           state.CurrentDatabase.Path() == state.LostDatabase->previousPath;
}

void ShowErrorOccurred(const ClientState& state, const std::exception& error, QWidget* owner) {
    if (ToldByDatabaseNotice(state, error)) return;
    // CurrentDatabaseLost has tested LostDatabase, which is why it can be dereferenced below.
    if (dynamic_cast<const db::DbError*>(&error) && CurrentDatabaseLost(state)) {
        ui::MsgBox(LostDatabaseText(state.Language, *state.LostDatabase), ui::MsgBoxButtons::OKOnly,
                   ui::MsgBoxIcon::Critical, ui::MsgBoxDefault::Button1, state.ApplicationTitle, owner);
        return;
    }
    ShowErrorOccurred(state, FailureDescription(state.Language, error), owner);
}

// Needs an exception in flight: a bare throw without one ends the program through std::terminate.
// The outer try catches what the reporting itself raises, so nothing escapes to the caller.
void ReportCurrentFailure(const ClientState& state, QWidget* owner) {
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            ShowErrorOccurred(state, e, owner);
        } catch (...) {
            // Something thrown that is not a std::exception has no text to show, so a fixed
            // run-time error text stands in.
            ShowErrorOccurred(state, vb::ErrorText(vb::err::InvalidProcedureCall), owner);
        }
    } catch (...) {
        // Nothing is left to tell the user with.
    }
}

void ReportFailure(const ClientState& state, const std::exception_ptr& failure, QWidget* owner) {
    if (!failure) return;
    try {
        // Rethrowing makes the stored exception the current one, which ReportCurrentFailure
        // requires.
        std::rethrow_exception(failure);
    } catch (...) {
        ReportCurrentFailure(state, owner);
    }
}

}  // namespace client
