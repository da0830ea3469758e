// SPDX-License-Identifier: GPL-3.0-or-later
#include "GameClient.h"

#include "common/Protocol.h"
#include "submit/FormBody.h"
#include "submit/ServerSettings.h"
#include "submit/UDESCryp.h"

// Builds a score submission in steps: submit() posts what body() encodes, and body() takes the
// password only as the result of hash(), so tests can also use either static step without a
// connection.
std::string GameClient::hash(std::string_view password) {
    scoresend::TDESCrypt crypt;
    crypt.SetInput(password);
    crypt.SetSalt(scoresend::HashSalt);
    crypt.Execute();
    return crypt.Output();
}

std::string GameClient::body(std::string_view user, std::string_view password,
                             std::string_view realName, std::int32_t best1, std::int32_t best2) {
    // The masks come from default-constructed settings, so a receiver recovers each score only by
    // XORing with the same values; a score of 0 travels as the mask itself.
    const scoresend::ServerSettings defaults;
    return scoresend::FormBody(user, hash(password), realName, best1 ^ defaults.score1SendMask,
                               best2 ^ defaults.score2SendMask);
}

std::string GameClient::submit(std::string_view user, std::string_view password,
                               std::string_view realName, std::int32_t best1, std::int32_t best2) {
    // The loopback address means the server under test must listen on this machine.
    return http_.post("127.0.0.1", port_, scoresend::SubmitPath,
                      body(user, password, realName, best1, best2));
}
