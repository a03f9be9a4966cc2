// A host of the gateway client component that knows only what is installed: it creates a
// Booster, catches the run-time errors the headers document as vb::VbError, and runs one
// transaction that fails locally. Prints "host ok" and exits 0 when everything is as documented.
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
