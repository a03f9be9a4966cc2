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
}  // namespace

QString FailureDescription(const std::exception& error) {
    if (const auto* vbError = dynamic_cast<const vb::VbError*>(&error)) return vbError->Description();
    return QString::fromLocal8Bit(error.what());
}

QString FailureDescription(int language, const std::exception& error) {
    if (const auto* inUse = dynamic_cast<const db::LogInUseError*>(&error)) {
        // Before a database has been read, the language the program last used.
        if (language < kLanguageEnglish || language > kLanguageSpanish) language = LastUsedLanguage();
        return FillTextMarks(GetLanguageText(language, kTextLogInUse), {inUse->DatabasePath(), inUse->LogPath()});
    }
    return FailureDescription(error);
}

QString ErrorOccurredText(int language, const QString& description) {
    return GetLanguageText(language, kTextErrorOccured) + vb::kCrLf + description;
}

void ShowErrorOccurred(const ClientState& state, const QString& description, QWidget* owner) {
    ui::MsgBox(ErrorOccurredText(state.Language, description), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation,
               ui::MsgBoxDefault::Button1, state.ApplicationTitle, owner);
}

void ShowErrorOccurred(const ClientState& state, const std::exception& error, QWidget* owner) {
    if (const auto* dbError = dynamic_cast<const db::DbError*>(&error); dbError && dbError->Told()) return;
    ShowErrorOccurred(state, FailureDescription(state.Language, error), owner);
}

void ReportCurrentFailure(const ClientState& state, QWidget* owner) {
    QString description;
    try {
        throw;
    } catch (const db::DbError& e) {
        if (e.Told()) return;
        description = FailureDescription(state.Language, e);
    } catch (const std::exception& e) {
        description = FailureDescription(state.Language, e);
    } catch (...) {
        description = vb::ErrorText(vb::err::InvalidProcedureCall);
    }
    try {
        ShowErrorOccurred(state, description, owner);
    } catch (...) {
        // Nothing is left to tell the user with.
    }
}

}  // namespace client
