// SPDX-License-Identifier: MIT
// The HMAC-SHA1 that signs and checks a STUN message's integrity, made with Qt's own.
#pragma once

#include <string_view>

#include "protocol/stun_message.h"

// The message integrity's HMAC under the key (for TURN's long-term credential, the MD5 of
// "user:realm:password"). The key is read where it lies, never copied by us, so it must outlive
// the HMAC, which is meant for the message at hand.
StunHmac StunHmacWithKey(std::string_view key);
