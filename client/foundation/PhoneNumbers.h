#pragma once
// Phone numbers and the personalisation placeholders of message texts.
#include <QString>

#include "foundation/ShellHelpers.h"

namespace client {

struct ClientState;

// Digits only, empty or beginning with "00": a leading "+" becomes "00", every other non-digit
// is dropped, a Swiss mobile number of at most ten digits beginning with 076, 078 or 079 gets
// the country code 0041 in place of its first 0, and a number with one leading "0" gets
// another one, a number without "0" two.
QString NormalizePhoneNumber(const QString& number);

// True when at least one Phonebook row has exactly this sNumber (no normalisation). A failure
// of the database shows its number and description (captioned with the product name) and gives
// false.
bool PhonebookNumberExists(const ClientState& state, const QString& number, const MessageBoxHook& showMessage);

// True when the text holds a placeholder, with regard to case: "<Name>" or "<Phonenumber>" in
// English or German, one of the built-in captions of the three free phone book fields in angle
// brackets in English or German, or one of the captions in force in angle brackets.
bool TextContainsPlaceholder(const ClientState& state, const QString& text);

}  // namespace client
