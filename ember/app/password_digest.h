// The stored form of the saver's password: a random salt and the Argon2id
// digest of the password, together in the patch area's 52-byte block, the rest
// zero. The digest's parameters are fixed here, not taken from the library's
// presets, because a stored block is only ever checked with the parameters it
// was made with. The one place that sees the cryptography library. Knows
// nothing of the patch area's file or of the screen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ember/app/patch_area.h"

namespace ember {

inline constexpr size_t kSaltBytes = 16;
inline constexpr size_t kDigestBytes = 32;
static_assert(kSaltBytes + kDigestBytes <= kPasswordBlockSize);
// Argon2id with two passes over 64 MiB: a check takes a fraction of a second,
// and every guess costs the same.
inline constexpr unsigned long long kDigestPasses = 2;
inline constexpr size_t kDigestMemoryBytes = size_t{64} << 20;

using PasswordBlock = uint8_t[kPasswordBlockSize];

// A fresh random salt and the digest of text into block; an empty text clears
// the block to zeros. False (the block all zero) when no digest could be made.
bool MakePasswordBlock(const char* text, size_t length, PasswordBlock& block);

// Whether text's digest with the block's salt is the block's digest, compared
// in constant time. False also when no digest could be made.
bool PasswordMatches(const PasswordBlock& block, const char* text, size_t length);

// Overwrites n bytes in a way the compiler keeps.
void WipeSecret(void* bytes, size_t n);

}  // namespace ember
