#pragma once
// SHA-256 (OpenSSL's), for recordings' digests, games' fingerprints and the hashes of
// secrets; and random bytes for secrets.

#include <memory>
#include <string>
#include <string_view>

namespace zirks::board {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void Add(std::string_view bytes);
    // The 32 bytes of the digest; the hash starts again.
    std::string Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

std::string Sha256Of(std::string_view bytes);

// `count` bytes from the system's generator of secrets; throws std::runtime_error when
// it has none to give.
std::string RandomBytes(std::size_t count);

// The same length and bytes, compared in a time that does not depend on where they
// differ.
bool SameSecret(std::string_view a, std::string_view b);

std::string Hex(std::string_view bytes);

} // namespace zirks::board
