// SPDX-License-Identifier: MIT
// The secret's one buffer, and the wiping of it.
#include "core/secret_text.h"

#include <algorithm>
#include <utility>

void WipeBytes(std::span<char> bytes) {
    // Stores through a volatile pointer are never left out, as stores to memory that nothing
    // reads again may be.
    volatile char* at = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) at[i] = 0;
}

SecretText::SecretText(std::string_view text)
    : bytes_(std::make_unique<char[]>(text.size())), size_(text.size()) {
    std::copy(text.begin(), text.end(), bytes_.get());
}

SecretText::~SecretText() { Wipe(); }

SecretText::SecretText(SecretText&& other) noexcept
    : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        Wipe();
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void SecretText::Wipe() {
    if (bytes_) WipeBytes({bytes_.get(), size_});
    bytes_.reset();
    size_ = 0;
}
