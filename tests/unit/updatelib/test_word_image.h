// Image handles over words a test holds, sized as the image accessors count them: in words
// for the word images (EEPROM, ID EEPROM, word and PFA images), in bytes for the others. A
// handle sized in bytes for a word image would let a read run past the test's words.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "images/vem_images.h"

namespace wordimage {

// A handle over the caller's words; they must outlive it.
inline VEM_IMAGE_HANDLE WordImage(std::vector<uint16_t>& words, uint32_t type = VEM_IMAGE_EEPROM) {
    const bool countsWords =
        type == VEM_IMAGE_EEPROM || type == VEM_IMAGE_ID_EEPROM || type == VEM_IMAGE_WORDS || type == VEM_IMAGE_PFA;
    VEM_IMAGE_HANDLE image = {};
    image.ImageType = type;
    image.Buffer = reinterpret_cast<uint8_t*>(words.data());
    image.BufferSize = (uint32_t)(words.size() * 2);
    image.Payload = image.Buffer;
    image.PayloadSize = countsWords ? (uint32_t)words.size() : image.BufferSize;
    return image;
}

// A PFA image that holds its words.
struct PfaImage {
    explicit PfaImage(std::vector<uint16_t> w) : words(std::move(w)), handle(WordImage(words, VEM_IMAGE_PFA)) {}
    PfaImage(const PfaImage&) = delete;
    PfaImage& operator=(const PfaImage&) = delete;
    std::vector<uint16_t> words;
    VEM_IMAGE_HANDLE handle;
};

}  // namespace wordimage
