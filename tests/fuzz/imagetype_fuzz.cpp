// Feeds arbitrary bytes as an image file to the type detection and to the reader of every
// image kind, and as an EEPROM text and user-settings file; sizes answered by a size query
// must hold what the read then delivers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_input_file.h"
#include "images/vem_images.h"
#include "kor_os.h"
#include "log/vem_log.h"

namespace {

using fuzzinput::InputPath;
using fuzzinput::WriteInput;

// An image library that finds an image in the second half of any FLB.
VEM_STATUS HalfSize(const VEM_DEVICE*, const uint8_t*, uint32_t length, uint32_t* size) {
    *size = length / 2;
    return 0;
}
VEM_STATUS HalfRead(const VEM_DEVICE*, const uint8_t* flb, uint32_t length, uint8_t* buffer, uint32_t size) {
    memcpy(buffer, flb + (length - size), size);
    return 0;
}
VEM_STATUS PhySize(const VEM_DEVICE*, const uint8_t*, uint32_t length, uint32_t, uint32_t* size) {
    *size = length / 3;
    return 0;
}
VEM_STATUS PhyRead(const VEM_DEVICE*, const uint8_t* flb, uint32_t, uint32_t, uint8_t* buffer, uint32_t size) {
    memcpy(buffer, flb, size);
    return 0;
}
const VEM_FLB_IMAGE_LIBRARY kLibrary = {HalfSize, HalfRead, PhySize, PhyRead};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VemCloseLogFile();
    _VemSetFlbImageLibrary(&kLibrary);
    WriteInput("imagetype", data, size);
    const char* path = InputPath("imagetype");
    uint32_t type = VemDetermineFileType(path);
    if (type != VEM_FILE_TYPE_UNREADABLE && type != VEM_FILE_TYPE_TEXT && type != VEM_FILE_TYPE_BINARY &&
        type != VEM_FILE_TYPE_FLB) {
        __builtin_trap();
    }
    const uint32_t kinds[] = {VEM_IMAGE_KIND_EEPROM,
                              VEM_IMAGE_KIND_BINARY,
                              VEM_IMAGE_KIND_NVM,
                              VEM_IMAGE_KIND_OROM,
                              VEM_IMAGE_KIND_PHY_NVM,
                              VEM_IMAGE_KIND_PHY_SECOND,
                              12};
    for (uint32_t kind : kinds) {
        uint32_t needed = 0;
        if (_VemReadImageFromFile(nullptr, path, kind, nullptr, &needed) != 0) {
            continue;
        }
        std::vector<uint8_t> buffer(needed + 1);
        uint32_t got = needed;
        if (_VemReadImageFromFile(nullptr, path, kind, buffer.data(), &got) != 0 || got > needed) {
            __builtin_trap();
        }
    }
    uint32_t bytes = 0;
    void* settings = _VemAllocArrayBuffer(path, VEM_FILE_KIND_USER_SETTINGS, sizeof(VEM_USER_SETTING), &bytes);
    if (settings != nullptr) {
        _VemReadUserSettingsFromFile(path, static_cast<VEM_USER_SETTING*>(settings), bytes / sizeof(VEM_USER_SETTING));
        KOR_FREE(settings);
    }
    return 0;
}
