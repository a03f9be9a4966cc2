#pragma once
// Telling the user that the stored gateway password cannot be opened with the protection key.
// The main window tells it when it loads the settings, the settings dialog when it opens. The
// stored value itself stays: it reads as the empty text, and no writer stores that empty text in
// its place, so a repaired key (or the user's own key file put back) opens it again; it is only
// replaced when the user saves a new password.
#include <optional>

#include "foundation/SettingsStore.h"

class QWidget;

namespace client {

struct ClientState;

// When the stored password cannot be opened, says so in the current language with the key file
// named: for a key file that cannot be used at all, texts 1020 and 1021 with the offer of a new
// key (Yes makes it, then text 1022; a key that cannot be written gives text 1046); otherwise
// text 1044. Returns what it found (nothing when the password opens or none is stored). A
// database failure while looking raises as the store raises it.
std::optional<SettingsStore::UnreadablePassword> ReportUnreadableStoredPassword(const ClientState& state,
                                                                                SettingsStore& store,
                                                                                QWidget* owner = nullptr);

}  // namespace client
