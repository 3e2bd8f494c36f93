// SPDX-License-Identifier: MIT
// The STUN message integrity's HMAC-SHA1 through QMessageAuthenticationCode.
#include "reach/stun_integrity.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

StunHmac StunHmacWithKey(const QByteArray& key) {
    return [key](std::string_view bytes) {
        const QByteArray mac = QMessageAuthenticationCode::hash(
            QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), key,
            QCryptographicHash::Sha1);
        std::array<std::uint8_t, StunIntegrityBytes> result{};
        std::copy_n(reinterpret_cast<const std::uint8_t*>(mac.constData()), result.size(),
                    result.begin());
        return result;
    };
}
