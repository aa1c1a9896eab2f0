// A bare adapter record standing in the access layer's handle table, with a small fake NVM
// and register file behind its slots, and a stand-in module that claims its location under a
// chosen module id, for the image library's adapter paths.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "kor_adapter.h"
#include "kor_os.h"

namespace zortest {

struct FakeNvm {
    std::vector<uint16_t> words;
    std::map<uint32_t, uint32_t> registers;
    KOR_STATUS readFailure = 0;          // answer of every word read when non-zero
    uint32_t failFromWord = 0xFFFFFFFF;  // word reads from here on fail
    int singleReads = 0;
    int bufferReads = 0;
    int writes = 0;
    int checksumUpdates = 0;
    bool claim = true;  // the stand-in module claims the location
};

inline FakeNvm* g_nvm = nullptr;

inline KOR_STATUS FakeGetEepromSize(KOR_ADAPTER_HANDLE, uint32_t* words) {
    *words = (uint32_t)g_nvm->words.size();
    return 0;
}
inline KOR_STATUS FakeRead16(KOR_ADAPTER_HANDLE, uint32_t word, uint16_t* value) {
    ++g_nvm->singleReads;
    if (g_nvm->readFailure != 0)
        return g_nvm->readFailure;
    if (word >= g_nvm->failFromWord)
        return 0xC86A200A;
    *value = g_nvm->words.at(word);
    return 0;
}
inline KOR_STATUS FakeReadBuffer16(KOR_ADAPTER_HANDLE, uint32_t word, uint32_t count, uint16_t* out) {
    ++g_nvm->bufferReads;
    for (uint32_t i = 0; i < count; ++i)
        out[i] = g_nvm->words.at(word + i);
    return 0;
}
inline KOR_STATUS FakeWrite16(KOR_ADAPTER_HANDLE, uint32_t word, uint16_t value) {
    ++g_nvm->writes;
    g_nvm->words.at(word) = value;
    return 0;
}
inline KOR_STATUS FakeUpdateChecksum(KOR_ADAPTER_HANDLE) {
    ++g_nvm->checksumUpdates;
    return 0;
}
inline KOR_STATUS FakeReadRegister(KOR_ADAPTER_HANDLE, uint32_t reg, uint32_t* value) {
    auto it = g_nvm->registers.find(reg);
    if (it == g_nvm->registers.end())
        return 0xC86A2005;
    *value = it->second;
    return 0;
}

inline bool FakeIsDevice(KOR_DEVICE_LOCATION location) {
    return g_nvm != nullptr && g_nvm->claim && location.Bus == 0x42;
}
inline bool FakeIsDeviceFromIds(KOR_VENDOR_INFORMATION) { return false; }
inline const KOR_MODULE_INTERFACE kFakeModule = {
    FakeIsDevice, FakeIsDeviceFromIds, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// The record: bus 0x42, the chosen PCI function, MAC type and identity; the stand-in module is
// registered under `moduleId` (the module registered there before comes back afterwards).
// `Base` is the test fixture it stands on (a plain test, or one with a simulated host).
template <class Base>
class ZorAdapterTestOn : public Base {
protected:
    void open(KOR_MAC_TYPE macType, KOR_MODULE_ID moduleId, uint8_t function = 0, uint16_t deviceId = 0x1593) {
        g_nvm = &nvm;
        savedModuleId = moduleId;
        savedModule = _KorGetRegisteredModule(moduleId);
        ASSERT_EQ(_KorRegisterModule(moduleId, &kFakeModule), 0u);
        registered = true;
        KOR_DEVICE_LOCATION location = {};
        location.Bus = 0x42;
        location.DeviceFunction = (uint8_t)(function << 5);
        openBefore = _KorGetOpenAdapterCount();
        ASSERT_EQ(_KorAllocateAdapter(location, &adapter), 0u);
        adapter->ValidStamp = _KorGetAdapterStamp(adapter);
        adapter->MacType = macType;
        adapter->VendorInformation = {KOR_MAKER_VENDOR_ID, deviceId, 0x1E6C, 0x0003, 1};
        adapter->Operations.GetEepromSize = FakeGetEepromSize;
        adapter->Operations.ReadEeprom16 = FakeRead16;
        adapter->Operations.ReadEepromBuffer16 = FakeReadBuffer16;
        adapter->Operations.WriteEeprom16 = FakeWrite16;
        adapter->Operations.UpdateEepromChecksum = FakeUpdateChecksum;
        adapter->Operations.ReadMacRegister32 = FakeReadRegister;
        handle = adapter;
    }
    void TearDown() override {
        closeAdapter();
        Base::TearDown();
    }
    void closeAdapter() {
        if (adapter != nullptr) {
            _KorFreeAdapter(adapter);
            EXPECT_EQ(_KorGetOpenAdapterCount(), openBefore) << "the record left the handle table";
        }
        if (registered)
            _KorRegisterModule(savedModuleId, savedModule);
        adapter = nullptr;
        handle = nullptr;
        registered = false;
        g_nvm = nullptr;
    }

    FakeNvm nvm;
    KorAdapter* adapter = nullptr;
    KOR_ADAPTER_HANDLE handle = nullptr;
    KOR_MODULE_ID savedModuleId = 0;
    const KOR_MODULE_INTERFACE* savedModule = nullptr;
    bool registered = false;
    uint32_t openBefore = 0;
};
using ZorAdapterTest = ZorAdapterTestOn<::testing::Test>;

}  // namespace zortest
