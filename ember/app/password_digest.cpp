// Salt, digest and compare through the cryptography library's password hash.
#include "ember/app/password_digest.h"

#include <sodium.h>

namespace ember {

// The library reads the salt at a length fixed by crypto_pwhash, so kSaltBytes must equal it
// exactly, while the digest's length may lie anywhere within a range.
static_assert(kSaltBytes == crypto_pwhash_SALTBYTES);
static_assert(kDigestBytes >= crypto_pwhash_BYTES_MIN && kDigestBytes <= crypto_pwhash_BYTES_MAX);

namespace {

bool Digest(const char* text, size_t length, const uint8_t* salt, uint8_t* out) {
    if (sodium_init() < 0) return false;
    return crypto_pwhash(out, kDigestBytes, text, length, salt, kDigestPasses, kDigestMemoryBytes,
                         crypto_pwhash_ALG_ARGON2ID13) == 0;
}

}  // namespace

bool MakePasswordBlock(const char* text, size_t length, PasswordBlock& block) {
    sodium_memzero(block, sizeof block);
    if (length == 0) return true;
    // Digest initialises the library too, but the salt is drawn before it is called and
    // randombytes_buf needs the library ready. A repeated sodium_init returns 1, which passes both
    // tests.
    if (sodium_init() < 0) return false;
    randombytes_buf(block, kSaltBytes);
    if (!Digest(text, length, block, block + kSaltBytes)) {
        sodium_memzero(block, sizeof block);
        return false;
    }
    return true;
}

bool PasswordMatches(const PasswordBlock& block, const char* text, size_t length) {
    uint8_t digest[kDigestBytes];
    // When Digest fails, the short circuit skips the compare, so the unfilled digest is never
    // read.
    bool same = Digest(text, length, block, digest) &&
                sodium_memcmp(digest, block + kSaltBytes, kDigestBytes) == 0;
    sodium_memzero(digest, sizeof digest);
    return same;
}

void WipeSecret(void* bytes, size_t n) {
    sodium_memzero(bytes, n);
}

}  // namespace ember
