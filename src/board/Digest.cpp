/*
 * Wraps OpenSSL's digest context for hashing in pieces or at once, and adds random bytes, secret
 * comparison and hex text. Digests and random bytes are raw strings that may hold zeros, so Hex is
 * what makes them printable.
 */
#include "board/Digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace zirks::board {

struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    // If this throws, state_ is already built and its destructor frees the context, which may be
    // null.
    if (!state_->context || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::Add(std::string_view bytes) {
    EVP_DigestUpdate(state_->context, bytes.data(), bytes.size());
}

std::string Sha256::Finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(state_->context, digest, &size);
    // Makes the context ready for a new message; without it a later Add would go to a finished
    // digest.
    EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string Sha256Of(std::string_view bytes) {
    Sha256 hash;
    hash.Add(bytes);
    return hash.Finish();
}

std::string RandomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    // The count is handed over as an int and has to fit one.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("no random bytes for a secret");
    return bytes;
}

bool SameSecret(std::string_view a, std::string_view b) {
    // The lengths are compared first, which also keeps the comparison inside both buffers.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Hex(std::string_view bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        // The cast keeps bytes of 128 and more from becoming negative indexes: 0xAF gives 10 and
        // 15, so "af".
        text.push_back(Digits[static_cast<unsigned char>(byte) >> 4]);
        text.push_back(Digits[static_cast<unsigned char>(byte) & 15]);
    }
    return text;
}

} // namespace zirks::board
