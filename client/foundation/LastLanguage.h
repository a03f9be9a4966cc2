#pragma once
// The language the program last showed its windows in, kept for the user beside the protection
// key ($XDG_CONFIG_HOME/SMSVantor/language): for the messages that come before any database has
// been read (a log put aside at the first start, or where a database is opened).
//
//   client::RememberLanguage(state.Language);    // whenever the language is set or read
//   const int language = client::LastUsedLanguage();
//   client::ShowStartMessage(text, ui::MsgBoxIcon::Critical, language);
#include <QString>

#include "ui/PromptService.h"

namespace client {

// 1 (English), 2 (German) or 3 (Spanish); English when none is known.
int LastUsedLanguage();
// Keeps the language (a write that fails changes nothing else).
void RememberLanguage(int language);

// A message of the start, before the main window has read its database, as every later message
// box is shown: Qt's buttons in the language of its text, under the program's title. Returns the
// button chosen.
ui::MsgBoxResult ShowStartMessage(const QString& text, ui::MsgBoxIcon icon, int language,
                                  ui::MsgBoxButtons buttons = ui::MsgBoxButtons::OKOnly);

}  // namespace client
