// The receive-side scaling hash a MAC computes over a received frame's fields: the Toeplitz
// hash of the input bytes under a secret key, as every family's model keeps it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostsim::wire {

// The Toeplitz hash of `length` input bytes under a key of `keyLength` bytes (bits past the
// key count as 0).
uint32_t toeplitzHash(const uint8_t* key, size_t keyLength, const uint8_t* input, size_t length);

}  // namespace hostsim::wire
