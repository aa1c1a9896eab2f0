// AES-128 and GCM (aes_gcm.h), from the standards' definitions: the S-box computed from the
// multiplicative inverse in GF(2^8) and the affine map, the key schedule with its round
// constants, and GHASH as the bitwise multiplication in GF(2^128) of SP 800-38D.
#include "wire/aes_gcm.h"

#include <cstring>

#include "wire/frame_bytes.h"

namespace hostsim::wire {

namespace {

// Builds AES-128 block encryption from field arithmetic and layers GCM on it. A call expands the
// key once, then uses the round keys for the counter key stream, the hash key and the mask of the
// tag. The tag covers the cipher text, so sealing encrypts before it computes the tag, while
// opening checks the tag before it decrypts. Data is transformed in place, and only the forward
// cipher is needed, because both directions XOR the same key stream.
constexpr int kRounds = 10;

// Multiplies by x in GF(2^8), reducing when the top bit falls out: 0x57 gives 0xAE, and 0x80 gives
// 0x1B.
uint8_t xtime(uint8_t x) { return (uint8_t)((x << 1) ^ ((x & 0x80) != 0 ? 0x1B : 0)); }

// Shift-and-add multiplication in which addition is XOR: 0x57 times 3 is 0x57 ^ 0xAE = 0xF9.
uint8_t gfMultiply(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    while (b != 0) {
        if ((b & 1) != 0) {
            product ^= a;
        }
        a = xtime(a);
        b >>= 1;
    }
    return product;
}

struct SBox {
    uint8_t forward[256];
    SBox() {
        for (int x = 0; x < 256; ++x) {
            uint8_t inverse = 0;
            // Zero has no inverse; the loop is skipped for it and 0 stands in, which makes its
            // entry 0x63.
            for (int y = 1; y < 256 && x != 0; ++y) {
                if (gfMultiply((uint8_t)x, (uint8_t)y) == 1) {
                    inverse = (uint8_t)y;
                    break;
                }
            }
            uint8_t s = inverse;
            for (int r = 1; r <= 4; ++r) {
                // XORs in the inverse rotated left by r bits. For x = 1 the inverse is 1, the five
                // terms give 0x1F, and 0x1F ^ 0x63 = 0x7C.
                s ^= (uint8_t)((inverse << r) | (inverse >> (8 - r)));
            }
            forward[x] = (uint8_t)(s ^ 0x63);
        }
    }
};

const SBox& sbox() {
    // Built on first use and shared from then on; the language makes this initialisation happen
    // once even with several threads.
    static const SBox box;
    return box;
}

using RoundKeys = std::array<uint8_t, 16 * (kRounds + 1)>;

RoundKeys expandKey(const AesKey& key) {
    RoundKeys w{};
    std::memcpy(w.data(), key.data(), 16);
    uint8_t rcon = 1;
    for (int i = 4; i < 4 * (kRounds + 1); ++i) {
        uint8_t t[4];
        std::memcpy(t, &w[(size_t)(i - 1) * 4], 4);
        if (i % 4 == 0) {
            // Saved because t[0] is overwritten before the rotation needs it for t[3].
            const uint8_t first = t[0];
            t[0] = (uint8_t)(sbox().forward[t[1]] ^ rcon);
            t[1] = sbox().forward[t[2]];
            t[2] = sbox().forward[t[3]];
            t[3] = sbox().forward[first];
            // Runs 1, 2, 4 up to 0x80, then 0x1B and 0x36: one constant for each of the ten
            // rounds.
            rcon = xtime(rcon);
        }
        for (int j = 0; j < 4; ++j) {
            w[(size_t)i * 4 + j] = (uint8_t)(w[(size_t)(i - 4) * 4 + j] ^ t[j]);
        }
    }
    return w;
}

AesBlock encryptWith(const RoundKeys& w, const AesBlock& in) {
    uint8_t s[16];
    for (int i = 0; i < 16; ++i) {
        s[i] = (uint8_t)(in[i] ^ w[i]);
    }
    for (int round = 1; round <= kRounds; ++round) {
        uint8_t t[16];
        // SubBytes and ShiftRows (the state column-major: byte r + 4c is row r, column c).
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                // Reads from s and writes to t, since the row shift takes bytes from other
                // columns: row 1 of column 3 comes from column 0.
                t[r + 4 * c] = sbox().forward[s[r + 4 * ((c + r) % 4)]];
            }
        }
        // The last round has no MixColumns step; mixing there would give a different cipher.
        if (round != kRounds) {
            for (int c = 0; c < 4; ++c) {
                const uint8_t* a = t + 4 * c;
                // Each output byte is a sum with factors 2, 3, 1 and 1, where 3a is formed as
                // xtime(a) ^ a.
                const uint8_t m0 = (uint8_t)(xtime(a[0]) ^ xtime(a[1]) ^ a[1] ^ a[2] ^ a[3]);
                const uint8_t m1 = (uint8_t)(a[0] ^ xtime(a[1]) ^ xtime(a[2]) ^ a[2] ^ a[3]);
                const uint8_t m2 = (uint8_t)(a[0] ^ a[1] ^ xtime(a[2]) ^ xtime(a[3]) ^ a[3]);
                const uint8_t m3 = (uint8_t)(xtime(a[0]) ^ a[0] ^ a[1] ^ a[2] ^ xtime(a[3]));
                s[4 * c] = m0;
                s[4 * c + 1] = m1;
                s[4 * c + 2] = m2;
                s[4 * c + 3] = m3;
            }
        } else {
            std::memcpy(s, t, 16);
        }
        for (int i = 0; i < 16; ++i) {
            s[i] ^= w[(size_t)round * 16 + i];
        }
    }
    AesBlock out{};
    std::memcpy(out.data(), s, 16);
    return out;
}

// X * Y in GF(2^128) with the bit order of SP 800-38D (bit 0 the most significant of byte 0),
// on two 64-bit halves: the first eight bytes and the last eight, each read most significant
// byte first.
uint64_t be64(const uint8_t* at) { return (uint64_t)be32(at) << 32 | be32(at + 4); }

AesBlock ghashMultiply(const AesBlock& x, const AesBlock& y) {
    const uint64_t xHalves[2] = {be64(x.data()), be64(x.data() + 8)};
    uint64_t vHigh = be64(y.data());
    uint64_t vLow = be64(y.data() + 8);
    uint64_t zHigh = 0;
    uint64_t zLow = 0;
    for (int i = 0; i < 128; ++i) {
        if (((xHalves[i / 64] >> (63 - i % 64)) & 1) != 0) {
            zHigh ^= vHigh;
            zLow ^= vLow;
        }
        // Taken before the shift drops it. The low half must also shift first, because it receives
        // the old lowest bit of the high half.
        const bool low = (vLow & 1) != 0;
        vLow = vLow >> 1 | vHigh << 63;
        vHigh >>= 1;
        if (low) {
            // Reduction by x^128 = x^7 + x^2 + x + 1; in this reversed bit order the terms 0, 1, 2
            // and 7 are the top byte 0xE1.
            vHigh ^= 0xE100000000000000ull;
        }
    }
    AesBlock z{};
    putBe32(z.data(), (uint32_t)(zHigh >> 32));
    putBe32(z.data() + 4, (uint32_t)zHigh);
    putBe32(z.data() + 8, (uint32_t)(zLow >> 32));
    putBe32(z.data() + 12, (uint32_t)zLow);
    return z;
}

class Ghash {
public:
    explicit Ghash(const AesBlock& h) : h_(h) {}
    // A short last block counts as padded with zeros, because only its n bytes are XORed in. Each
    // call starts a new block, so input split across calls must be cut at multiples of 16.
    void absorb(const uint8_t* data, size_t length) {
        for (size_t at = 0; at < length; at += 16) {
            const size_t n = length - at < 16 ? length - at : 16;
            for (size_t j = 0; j < n; ++j) {
                y_[j] ^= data[at + j];
            }
            y_ = ghashMultiply(y_, h_);
        }
    }
    // Absorbs both bit lengths, most significant byte first: 20 bytes of additional data enter as
    // 160. This changes the running hash, so call it once, after all other input.
    AesBlock finish(size_t aadLength, size_t length) {
        uint8_t lengths[16];
        const uint64_t bits[2] = {(uint64_t)aadLength * 8, (uint64_t)length * 8};
        for (int k = 0; k < 2; ++k) {
            for (int j = 0; j < 8; ++j) {
                lengths[8 * k + j] = (uint8_t)(bits[k] >> (56 - 8 * j));
            }
        }
        absorb(lengths, sizeof(lengths));
        return y_;
    }

private:
    AesBlock h_;
    AesBlock y_{};
};

AesBlock counterBlock(const GcmNonce& nonce, uint32_t counter) {
    AesBlock block{};
    std::memcpy(block.data(), nonce.data(), nonce.size());
    for (int j = 0; j < 4; ++j) {
        block[12 + j] = (uint8_t)(counter >> (24 - 8 * j));
    }
    return block;
}

void applyCounter(const RoundKeys& w, const GcmNonce& nonce, uint8_t* data, size_t length) {
    // Counter 1 is reserved for the tag, so data starts at 2. For 20 bytes, block 2 covers the
    // first 16 and block 3 the other 4.
    uint32_t counter = 2;
    for (size_t at = 0; at < length; at += 16, ++counter) {
        const AesBlock stream = encryptWith(w, counterBlock(nonce, counter));
        const size_t n = length - at < 16 ? length - at : 16;
        for (size_t j = 0; j < n; ++j) {
            data[at + j] ^= stream[j];
        }
    }
}

AesBlock tagOf(const RoundKeys& w, const GcmNonce& nonce, const uint8_t* aad, size_t aadLength,
               const uint8_t* cipherText, size_t length) {
    // The hash key is the encryption of the zero block.
    Ghash ghash(encryptWith(w, AesBlock{}));
    ghash.absorb(aad, aadLength);
    ghash.absorb(cipherText, length);
    AesBlock tag = ghash.finish(aadLength, length);
    const AesBlock first = encryptWith(w, counterBlock(nonce, 1));
    for (int j = 0; j < 16; ++j) {
        tag[j] ^= first[j];
    }
    return tag;
}

}  // namespace

AesBlock aesEncryptBlock(const AesKey& key, const AesBlock& in) { return encryptWith(expandKey(key), in); }

// The caller must not repeat a nonce under the same key, since equal counters would give the same
// key stream.
AesBlock gcmSeal(const AesKey& key, const GcmNonce& nonce, const uint8_t* aad, size_t aadLength, uint8_t* data,
                 size_t length) {
    const RoundKeys w = expandKey(key);
    applyCounter(w, nonce, data, length);
    return tagOf(w, nonce, aad, aadLength, data, length);
}

bool gcmOpen(const AesKey& key, const GcmNonce& nonce, const uint8_t* aad, size_t aadLength, uint8_t* data,
             size_t length, const uint8_t* tag) {
    const RoundKeys w = expandKey(key);
    const AesBlock expected = tagOf(w, nonce, aad, aadLength, data, length);
    if (std::memcmp(expected.data(), tag, expected.size()) != 0) {
        // The buffer still holds the cipher text here; nothing has been decrypted.
        return false;
    }
    applyCounter(w, nonce, data, length);
    return true;
}

}  // namespace hostsim::wire
