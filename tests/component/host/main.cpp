// A host of the gateway client component that knows only what is installed: it creates a
// Booster, catches the run-time errors the headers document as vb::VbError (by the numbers the
// installed headers name), and runs one transaction that fails locally. Prints "host ok" and exits 0 when everything is as documented.
#include <telvio112/BoosterFactory.h>

#include <cstdio>

namespace {

// The number of the vb::VbError that action throws, 0 when it throws none.
template <typename Action>
int ErrorNumberOf(Action action) {
    try {
        action();
    } catch (const vb::VbError& e) {
        return e.Number();
    }
    return 0;
}

}  // namespace

int main() {
    const std::shared_ptr<telvio112::Booster> booster = telvio112::CreateBooster();
    const int nothing = ErrorNumberOf([&] { booster->SetVCard(nullptr); });
    const int unknown = ErrorNumberOf([] { telvio112::CreateBooster(QStringLiteral("TELVIO112.Nothing")); });
    if (nothing != 91 || unknown != telvio112::kCannotCreateObjectError) {
        std::fprintf(stderr, "errors: %d for a settings object set to nothing, %d for an unknown class\n", nothing,
                     unknown);
        return 1;
    }
    // A payload named by an HTTP address is downloaded in an event loop, which this host (without
    // an application object) cannot run: the member raises the download error, before any
    // connection is made.
    booster->SetBinaryFileLocation(QStringLiteral("http://127.0.0.1:9/tune.ott"));
    const int download = ErrorNumberOf([&] { booster->SendRingtone(); });
    if (download != telvio112::kDownloadFailedError || telvio112::kDownloadFailedError != -2147221502 ||
        telvio112::kTransactionRunningError != -2147221503) {
        std::fprintf(stderr, "error %d for a payload that cannot be downloaded (named %d; a running transaction %d)\n",
                     download, telvio112::kDownloadFailedError, telvio112::kTransactionRunningError);
        return 1;
    }
    booster->SetBinaryFileLocation(QString());
    // No account: the transaction ends with a code and its text, without a connection.
    booster->AddRecipientEx(QStringLiteral("+491701234567"), QString(), QStringLiteral("Hello"), QString());
    booster->SendTextSMS();
    if (booster->ErrorCode() == 1 || booster->ErrorDescription().isEmpty()) {
        std::fprintf(stderr, "a send without an account gave %d '%s'\n", booster->ErrorCode(),
                     qPrintable(booster->ErrorDescription()));
        return 1;
    }
    std::printf("host ok: code %d '%s'\n", booster->ErrorCode(), qPrintable(booster->ErrorDescription()));
    return 0;
}
