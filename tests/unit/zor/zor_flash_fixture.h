// A fake flash behind the bare adapter record of zor_adapter_fixture.h: a byte array served
// by the access layer's flash slots (byte, dword and module reads, sizes, the writers), with
// failure knobs and a record of what the writers were given.
#pragma once

#include <vector>

#include "zor_adapter_fixture.h"

namespace zortest {

struct FakeFlash {
    std::vector<uint8_t> bytes;
    uint32_t reportedSize = 0;  // what GetFlashSize answers (the array size when 0)
    uint32_t moduleStart = 0;   // where flash module 7 (the option ROM) starts
    uint32_t moduleSize = 0;    // its size
    bool moduleReadsFail = false;
    uint32_t failByteReadsFrom = 0xFFFFFFFF;  // byte and dword reads from here on fail
    KOR_STATUS writeAnswer = 0;
    // What the module writers were called with.
    int moduleWrites = 0;
    uint32_t lastFlags = 0;
    uint32_t lastModule = 0;
    std::vector<uint8_t> written;
    int oemFlows = 0;
    int eraseRegion = 0, writeRegion = 0, eraseImage = 0, writeImage = 0;
    uint32_t regionStart = 0, regionSize = 0;
};

inline FakeFlash* g_flash = nullptr;

inline KOR_STATUS FakeFlashSize(KOR_ADAPTER_HANDLE, uint32_t* size) {
    *size = g_flash->reportedSize != 0 ? g_flash->reportedSize : (uint32_t)g_flash->bytes.size();
    return 0;
}
inline KOR_STATUS FakeReadFlash8(KOR_ADAPTER_HANDLE, uint32_t at, uint8_t* value) {
    if (at >= g_flash->failByteReadsFrom || at >= g_flash->bytes.size())
        return 0xC86A2052;
    *value = g_flash->bytes[at];
    return 0;
}
inline KOR_STATUS FakeReadFlash32(KOR_ADAPTER_HANDLE, uint32_t at, uint32_t* value) {
    if ((uint64_t)at + 4 > g_flash->failByteReadsFrom || (uint64_t)at + 4 > g_flash->bytes.size())
        return 0xC86A2052;
    memcpy(value, &g_flash->bytes[at], 4);
    return 0;
}
inline KOR_STATUS FakeReadFlash16(KOR_ADAPTER_HANDLE, uint32_t at, uint16_t* value) {
    if ((uint64_t)at + 2 > g_flash->failByteReadsFrom || (uint64_t)at + 2 > g_flash->bytes.size())
        return 0xC86A2052;
    memcpy(value, &g_flash->bytes[at], 2);
    return 0;
}
inline bool FakeModuleSupported(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module) { return module == 7; }
inline KOR_STATUS FakeModuleSize(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID, uint32_t* size) {
    *size = g_flash->moduleSize;
    return 0;
}
inline KOR_STATUS FakeReadModule(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID, uint32_t offset, uint8_t* out,
                                 uint32_t length) {
    if (g_flash->moduleReadsFail || (uint64_t)offset + length > g_flash->moduleSize)
        return 0xC86A2052;
    memcpy(out, &g_flash->bytes[g_flash->moduleStart + offset], length);
    return 0;
}
inline KOR_STATUS FakeUpdateModule(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module, uint32_t, const uint8_t* data,
                                   uint32_t size) {
    ++g_flash->moduleWrites;
    g_flash->lastModule = module;
    g_flash->written.assign(data, data + size);
    return g_flash->writeAnswer;
}
inline KOR_STATUS FakeUpdateModuleEx(KOR_ADAPTER_HANDLE h, KOR_FLASH_MODULE_ID module, uint32_t a, const uint8_t* data,
                                     uint32_t size, KOR_UPDATE_FLAGS flags) {
    g_flash->lastFlags = flags;
    return FakeUpdateModule(h, module, a, data, size);
}
inline KOR_STATUS FakeOemFlow(KOR_ADAPTER_HANDLE) {
    ++g_flash->oemFlows;
    return 0xC86A0003;  // the write's answer must not change
}
inline KOR_STATUS FakeEraseRegion(KOR_ADAPTER_HANDLE, uint32_t start, uint32_t size) {
    ++g_flash->eraseRegion;
    g_flash->regionStart = start;
    g_flash->regionSize = size;
    return g_flash->writeAnswer;
}
inline KOR_STATUS FakeWriteRegion(KOR_ADAPTER_HANDLE, const uint8_t* data, uint32_t size, uint32_t,
                                  KOR_PROGRESS_CALLBACK) {
    ++g_flash->writeRegion;
    g_flash->written.assign(data, data + size);
    return 0;
}
inline KOR_STATUS FakeEraseImage(KOR_ADAPTER_HANDLE) {
    ++g_flash->eraseImage;
    return 0;
}
inline KOR_STATUS FakeWriteImage(KOR_ADAPTER_HANDLE, const uint8_t* data, uint32_t size, KOR_PROGRESS_CALLBACK) {
    ++g_flash->writeImage;
    g_flash->written.assign(data, data + size);
    return g_flash->writeAnswer;
}

class ZorFlashTest : public ZorAdapterTest {
protected:
    // The adapter with `words` NVM words (zero) and a flash of `flashBytes` erased bytes.
    void openFlash(KOR_MAC_TYPE macType, KOR_MODULE_ID moduleId, uint32_t flashBytes, uint16_t deviceId = 0x1593,
                   uint32_t words = 0x800) {
        nvm = FakeNvm{};
        flash = FakeFlash{};
        nvm.words.assign(words, 0);
        flash.bytes.assign(flashBytes, 0xFF);
        g_flash = &flash;
        open(macType, moduleId, 0, deviceId);
        adapter->FlashInfo.FlashId = 0x2017;  // a part the access layer knows
        KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
        ops.GetFlashSize = FakeFlashSize;
        ops.ReadFlash8 = FakeReadFlash8;
        ops.ReadFlash16 = FakeReadFlash16;
        ops.ReadFlash32 = FakeReadFlash32;
        ops.IsFlashModuleSupported = FakeModuleSupported;
        ops.GetFlashModuleSize = FakeModuleSize;
        ops.ReadFlashModule = FakeReadModule;
        ops.UpdateFlashModule = FakeUpdateModule;
        ops.UpdateFlashModuleEx = FakeUpdateModuleEx;
        ops.RunOemPostUpdateFlow = FakeOemFlow;
        ops.EraseFlashRegion = FakeEraseRegion;
        ops.WriteFlashRegion = FakeWriteRegion;
        ops.EraseFlashImage = FakeEraseImage;
        ops.WriteFlashImage = FakeWriteImage;
    }
    void put(uint32_t at, const std::vector<uint8_t>& b) { std::copy(b.begin(), b.end(), flash.bytes.begin() + at); }
    void TearDown() override {
        ZorAdapterTest::TearDown();
        g_flash = nullptr;
    }
    FakeFlash flash;
};

}  // namespace zortest
