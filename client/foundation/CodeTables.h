#pragma once
// Code-to-text tables: the client's texts of the gateway error codes, the delivery status and
// reason code texts of delivery notifications, and the home operator texts of table Internal1.
#include <QString>
#include <cstdint>

#include "foundation/ShellHelpers.h"

namespace client {

struct ClientState;

// The texts of one home operator.
struct OperatorInfo {
    int32_t lNumber1 = 0;
    QString sText1;
    QString sText2;
    QString sText3;
    QString sText4;
    bool operator==(const OperatorInfo&) const = default;
};

// The client's text of a Booster error code (2 to 31) in the language; empty for any other code.
QString GetGatewayErrorText(int language, int code);

// Text of a delivery status ("-1", "0", "1", "2", "3"); empty for anything else.
QString GetDeliveryStatusText(int language, const QString& status);
QString GetDeliveryStatusText(const ClientState& state, const QString& status);

// Short text of a three-character reason code: empty for the empty code, text 310 "Unknown Reason
// Code" for a code not in the table.
QString GetReasonCodeText(int language, const QString& code);
QString GetReasonCodeText(const ClientState& state, const QString& code);

// Long explanation of a reason code, which for "108" depends on the delivery status.
QString GetReasonCodeExplanation(int language, const QString& code, const QString& status);
QString GetReasonCodeExplanation(const ClientState& state, const QString& code, const QString& status);

// The Internal1 row of the key on CurrentDatabase. No row: the key with the texts 2034 and 2035
// of the current language (which the table does not hold) and empty texts 3 and 4. A failure of
// the database shows its description (OK, the program's default caption) and gives an empty
// record (key 0).
OperatorInfo GetOperatorInfo(const ClientState& state, int32_t key, const MessageBoxHook& showMessage);

}  // namespace client
