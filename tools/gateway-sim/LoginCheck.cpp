/*
 * Computes the answer a client must give to a login challenge, and draws such challenges.
 */
#include "LoginCheck.h"

#include <QRandomGenerator>
#include <stdexcept>

#include "FrameCodec.h"
#include "telvio112/GatewayConstants.h"

namespace gatewaysim {

QByteArray ExpectedLoginResponse(const QByteArray& challenge, const QByteArray& password) {
    constexpr int kLength = telvio112::constants::kLoginResponseLength;
    // A longer challenge is accepted; only its first kLength bytes enter the XOR.
    if (challenge.size() < kLength) throw std::invalid_argument("challenge shorter than the login response");
    // An empty password would keep the loop below from ever ending.
    if (password.isEmpty()) throw std::invalid_argument("an account needs a password");
    QByteArray repeated;
    while (repeated.size() < kLength) repeated += password;
    // The last repetition may overshoot, so it is cut: with a length of 512, seven bytes repeated
    // 74 times give 518.
    repeated.truncate(kLength);
    const auto tag = telvio112::constants::kLoginTag;
    const QByteArray frame = EncodeFrame(QByteArray(tag.data(), static_cast<qsizetype>(tag.size())), repeated);
    QByteArray response(kLength, '\0');
    for (int i = 0; i < kLength; ++i) response[i] = static_cast<char>(challenge[i] ^ frame[i]);
    return response;
}

QByteArray MakeChallenge(int length) {
    QByteArray out(length, '\0');
    auto* gen = QRandomGenerator::system();
    for (int i = 0; i < length; ++i) out[i] = static_cast<char>(gen->bounded(256));
    return out;
}

}  // namespace gatewaysim
