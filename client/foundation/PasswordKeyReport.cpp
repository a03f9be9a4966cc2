/*
 * Asks the store whether its saved password can be read and leads the user through the answer with
 * message boxes. A usable key ends with one notice; an unusable one leads to a question and, on
 * Yes, to a new key and a message about the outcome. The finding is returned on every path.
 */
#include "foundation/PasswordKeyReport.h"

#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "os/DataProtection.h"
#include "ui/PromptService.h"

namespace client {
namespace {

constexpr int kTextKeyFileUnusable = 1020;
constexpr int kTextOfferNewKey = 1021;
constexpr int kTextNewKeyMade = 1022;
constexpr int kTextPasswordOfAnotherKey = 1044;
constexpr int kTextNewKeyNotWritten = 1046;

}  // namespace

std::optional<SettingsStore::UnreadablePassword> ReportUnreadableStoredPassword(const ClientState& state,
                                                                                SettingsStore& store, QWidget* owner) {
    const std::optional<SettingsStore::UnreadablePassword> problem = store.UnreadableStoredPassword();
    if (!problem) return problem;
    const auto text = [&state](int n) { return GetLanguageText(state.Language, n); };
    const auto tell = [&](const QString& message, ui::MsgBoxIcon icon) {
        ui::MsgBox(message, ui::MsgBoxButtons::OKOnly, icon, ui::MsgBoxDefault::Button1, state.ApplicationTitle, owner);
    };
    // The key itself works here, so no new one is offered.
    if (!problem->keyUnusable) {
        tell(text(kTextPasswordOfAnotherKey).replace(kTextMark, problem->keyFile), ui::MsgBoxIcon::Exclamation);
        return problem;
    }
    // The second button, No, is the default, so pressing Enter without reading does not replace
    // the key.
    const ui::MsgBoxResult answer = ui::MsgBox(text(kTextKeyFileUnusable).replace(kTextMark, problem->keyFile) +
                                                   QStringLiteral("\r\n\r\n") + text(kTextOfferNewKey),
                                               ui::MsgBoxButtons::YesNo, ui::MsgBoxIcon::Exclamation,
                                               ui::MsgBoxDefault::Button2, state.ApplicationTitle, owner);
    if (answer != ui::MsgBoxResult::Yes) return problem;
    try {
        store.RenewProtectionKey();
    } catch (const os::KeyFileError& e) {
        // Only a key file error is reported here; any other exception passes to the caller. The
        // path comes from the error, not from the earlier finding.
        tell(text(kTextNewKeyNotWritten).replace(kTextMark, e.Path()), ui::MsgBoxIcon::Critical);
        return problem;
    }
    tell(text(kTextNewKeyMade), ui::MsgBoxIcon::Information);
    // Still the finding from before the renewal, so a caller cannot tell from it whether a new key
    // was made.
    return problem;
}

}  // namespace client
