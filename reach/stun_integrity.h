// SPDX-License-Identifier: MIT
// The HMAC-SHA1 that signs and checks a STUN message's integrity, made with Qt's own.
#pragma once

#include <QByteArray>

#include "protocol/stun_message.h"

// The message integrity's HMAC under the key (for TURN's long-term credential, the MD5 of
// "user:realm:password").
StunHmac StunHmacWithKey(const QByteArray& key);
