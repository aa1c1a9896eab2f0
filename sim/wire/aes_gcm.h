// AES-128 (the block cipher of FIPS 197) and its Galois/Counter Mode (NIST SP 800-38D) with a
// 96-bit nonce and a 128-bit tag: the cipher the simulated MACs' IPsec engines protect frames
// with. Written for the simulator's needs, not for speed or for secrets (no constant time).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace hostsim::wire {

using AesKey = std::array<uint8_t, 16>;
using AesBlock = std::array<uint8_t, 16>;
using GcmNonce = std::array<uint8_t, 12>;

// One block enciphered under the key.
AesBlock aesEncryptBlock(const AesKey& key, const AesBlock& in);

// Encrypts `length` bytes at `data` in place (none for an authentication alone) and gives the
// tag over the additional data and the cipher text.
AesBlock gcmSeal(const AesKey& key, const GcmNonce& nonce, const uint8_t* aad, size_t aadLength, uint8_t* data,
                 size_t length);
// Checks the tag and, when it is right, decrypts `data` in place; a wrong tag leaves the data
// as it was and answers false.
bool gcmOpen(const AesKey& key, const GcmNonce& nonce, const uint8_t* aad, size_t aadLength, uint8_t* data,
             size_t length, const uint8_t* tag);

}  // namespace hostsim::wire
