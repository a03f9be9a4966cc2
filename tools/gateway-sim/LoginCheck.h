#pragma once
// The login of a gateway connection: the gateway sends random bytes, the client answers with the
// first 512 of them XORed with a frame built from its password (repeated to 512 bytes) under the
// login tag. The password itself never travels.
#include <QByteArray>

namespace gatewaysim {

// The response the client has to send for this challenge (at least 512 bytes) and password.
// Throws std::invalid_argument for a shorter challenge.
QByteArray ExpectedLoginResponse(const QByteArray& challenge, const QByteArray& password);

// A fresh challenge of the given length from a strong random source.
QByteArray MakeChallenge(int length);

}  // namespace gatewaysim
