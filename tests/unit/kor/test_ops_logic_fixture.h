// A bare adapter record standing in the handle table, with a small fake flash and EEPROM
// behind a few slots, for the tests of the operations with logic and the generic services.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "host_fixture.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"

namespace kor_ops_test {

using lumora_test::OutstandingAllocations;

struct FakeDevice {
    std::vector<uint8_t> flash;
    std::map<uint32_t, uint16_t> eeprom;
    std::set<uint32_t> failingFlashBytes;  // ReadFlash8 fails at these offsets
    KOR_STATUS readFlash32Answer = 0xC86A200F;
    int acquireCalls = 0;
    int releaseCalls = 0;
    std::vector<uint32_t> acquiredAccess;
    std::vector<uint32_t> eepromWrites;
    std::vector<uint32_t> updatedModules;
    uint32_t lastUpdateFlags = 0;
};

inline FakeDevice* g_device = nullptr;

inline KOR_STATUS FakeReadFlash8(KOR_ADAPTER_HANDLE, uint32_t offset, uint8_t* value) {
    if (offset >= g_device->flash.size() || g_device->failingFlashBytes.count(offset) != 0) {
        return 0xC86A2052;
    }
    *value = g_device->flash[offset];
    return KOR_SUCCESS;
}
inline KOR_STATUS FakeReadFlash32(KOR_ADAPTER_HANDLE, uint32_t, uint32_t*) { return g_device->readFlash32Answer; }
inline KOR_STATUS FakeReadFlash16(KOR_ADAPTER_HANDLE, uint32_t, uint16_t*) { return g_device->readFlash32Answer; }
inline KOR_STATUS FakeAcquire(KOR_ADAPTER_HANDLE, uint32_t access) {
    ++g_device->acquireCalls;
    g_device->acquiredAccess.push_back(access);
    return KOR_SUCCESS;
}
inline KOR_STATUS FakeRelease(KOR_ADAPTER_HANDLE) {
    ++g_device->releaseCalls;
    return KOR_SUCCESS;
}
inline KOR_STATUS FakeReadEeprom16(KOR_ADAPTER_HANDLE, uint32_t word, uint16_t* value) {
    auto it = g_device->eeprom.find(word);
    if (it == g_device->eeprom.end()) {
        return 0xC86A200A;
    }
    *value = it->second;
    return KOR_SUCCESS;
}
inline KOR_STATUS FakeWriteEeprom16(KOR_ADAPTER_HANDLE, uint32_t word, uint16_t value) {
    g_device->eeprom[word] = value;
    g_device->eepromWrites.push_back(word);
    return KOR_SUCCESS;
}

// A record entered in the handle table, freed again at the end of the test.
class AdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_device = &device;
        allocationsBefore = OutstandingAllocations();
        KOR_DEVICE_LOCATION location = {};
        location.Bus = 7;
        ASSERT_EQ(_KorAllocateAdapter(location, &adapter), KOR_SUCCESS);
        handle = adapter;
        // The record of an initialised adapter carries its stamp.
        adapter->ValidStamp = _KorGetAdapterStamp(adapter);
    }
    void TearDown() override {
        if (adapter != nullptr) {
            _KorFreeAdapter(adapter);
        }
        g_device = nullptr;
        EXPECT_EQ(OutstandingAllocations(), allocationsBefore);
    }
    // A flash of `size` bytes with a recognised part, reached byte by byte.
    void installFlash(uint32_t size, uint16_t flashId = 0xEF40) {
        device.flash.resize(size);
        for (uint32_t i = 0; i < size; ++i) {
            device.flash[i] = (uint8_t)(i * 7 + 3);
        }
        adapter->FlashInfo.FlashId = flashId;
        adapter->FlashInfo.WindowSize = size;
        adapter->FlashInfo.PartSize = size;
        adapter->Operations.ReadFlash8 = FakeReadFlash8;
    }
    void installEeprom(std::map<uint32_t, uint16_t> words) {
        device.eeprom = std::move(words);
        adapter->Operations.ReadEeprom16 = FakeReadEeprom16;
        adapter->Operations.WriteEeprom16 = FakeWriteEeprom16;
    }

    FakeDevice device;
    KorAdapter* adapter = nullptr;
    KOR_ADAPTER_HANDLE handle = nullptr;
    int64_t allocationsBefore = 0;
};

// A handle that never stood in the table.
inline KOR_ADAPTER_HANDLE StrayHandle() {
    static uint64_t stray[64] = {};
    return stray;
}

}  // namespace kor_ops_test
