/*
 * Fetches the account's credit balance through a Booster and puts it in the main window's caption,
 * on request also in a message box. The request is prepared and sent inside one try block, and
 * both kinds of failure, an exception or an ErrorCode other than 1, return before the caption is
 * touched. The host list path depends on the configuration number in ClientState.
 */
#include "sending/BalanceQuery.h"

#include <QDir>
#include <exception>

#include "foundation/ClientState.h"
#include "foundation/CodeTables.h"
#include "foundation/FailureReport.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "os/Folders.h"
#include "sending/JobWindowView.h"
#include "telvio112/Booster.h"
#include "telvio112/BoosterFactory.h"
#include "ui/Hourglass.h"
#include "ui/PromptService.h"
#include "vb/VbError.h"

namespace client {

namespace {

// Text 186 stands before the amount and 488 after it in the caption; 450 and 451 do the same in
// the box.
constexpr int kTextCurrentBalance = 186;
constexpr int kTextCredits = 488;
constexpr int kTextYourBalanceIs = 450;
constexpr int kTextCreditsSentence = 451;

}  // namespace

QString GetHostsFilePath(const ClientState& state) {
    // The file name has a fixed 0 before the number, so 3 gives smshosts03.txt and only one digit
    // fits.
    if (state.IPConfiguration < 1 || state.IPConfiguration > 5) return QString(QLatin1String(""));
    return os::ProgramFolder() + QStringLiteral("/smshosts0%1.txt").arg(state.IPConfiguration);
}

bool ShowCurrentBalance(const ClientState& state, JobWindowView& window, bool showMessage) {
    double balance = 0.0;
    int code = 0;
    try {
        const std::shared_ptr<telvio112::Booster> booster = telvio112::CreateBooster();
        booster->SetHosts(GetHostsFilePath(state));
        booster->SetUserKey(window.UserkeyText());
        booster->SetPassword(window.PasswordText());
        // Lives only inside the try block, so it has ended before an error or the balance is
        // shown, after an exception too.
        ui::HourglassGuard busy;
        balance = booster->Credits();
        code = booster->ErrorCode();
    } catch (const std::exception& e) {
        ShowErrorOccurred(state, e);
        return false;
    }
    if (code != 1) {
        ShowErrorOccurred(state, GetGatewayErrorText(state.Language, code));
        return false;
    }

    // The balance as a plain number with "." as decimal point, in every language.
    const QString amount = SettingNumberText(balance);
    window.SetCaption(state.ApplicationTitle + QStringLiteral(" - ") +
                      GetLanguageText(state.Language, kTextCurrentBalance) + QLatin1Char(' ') + amount +
                      QLatin1Char(' ') + GetLanguageText(state.Language, kTextCredits));
    if (showMessage) {
        ui::MsgBox(GetLanguageText(state.Language, kTextYourBalanceIs) + QLatin1Char(' ') + amount + QLatin1Char(' ') +
                       GetLanguageText(state.Language, kTextCreditsSentence),
                   ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Information, ui::MsgBoxDefault::Button1,
                   state.ApplicationTitle);
    }
    return true;
}

}  // namespace client
