// SPDX-License-Identifier: MIT
// The STUN message integrity's HMAC-SHA1 through QMessageAuthenticationCode.
#include "reach/relay/stun_integrity.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

StunHmac StunHmacWithKey(std::string_view key) {
    return [key](std::string_view bytes) {
        // Qt's HMAC pads its own working copy of the key; ours stays where it is.
        QMessageAuthenticationCode code(
            QCryptographicHash::Sha1,
            QByteArray::fromRawData(key.data(), static_cast<qsizetype>(key.size())));
        code.addData(bytes.data(), static_cast<qsizetype>(bytes.size()));
        const QByteArray mac = code.result();
        std::array<std::uint8_t, StunIntegrityBytes> result{};
        std::copy_n(reinterpret_cast<const std::uint8_t*>(mac.constData()), result.size(),
                    result.begin());
        return result;
    };
}
