// SPDX-License-Identifier: MIT
// A secret's bytes, such as the relay's password, held in one buffer of their own: the value can
// be moved but never copied, so that the program holds the secret once, and the buffer is wiped
// when it goes.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

// Overwrites the bytes with zeros in a way that the compiler keeps, though they are about to be
// freed: for the buffers that a secret passes through.
void WipeBytes(std::span<char> bytes);

class SecretText {
  public:
    SecretText() = default;
    // Takes a copy of the text, the one the program keeps; the caller wipes where it came from.
    explicit SecretText(std::string_view text);
    ~SecretText();
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(SecretText&& other) noexcept;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    // The secret where it lies; valid while this value lives and is not moved from.
    std::string_view View() const { return {bytes_.get(), size_}; }
    bool Empty() const { return size_ == 0; }

  private:
    void Wipe();

    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
};
