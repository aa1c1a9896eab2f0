// A small fake 100-gigabit function behind the register slots: plain registers plus a CSR
// mailbox whose firmware answers through a handler the test supplies.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "kor_adapter.h"
#include "kor_os.h"
#include "shared/vexa_osdep.h"
#include "shared/vexa_type.h"

namespace vexatest {

// What the fake firmware answers to one command: it may change the descriptor (retval,
// flags, datalen, params) and the data buffer (dwords read back from 0x81000).
using Firmware = std::function<void(vexa_aq_desc& desc, std::vector<uint8_t>& data)>;

struct FakeDevice {
    std::map<uint32_t, uint32_t> regs;
    std::vector<vexa_aq_desc> commands;         // every command as the firmware saw it
    std::vector<std::vector<uint8_t>> buffers;  // and the data buffer it found
    Firmware firmware;
    uint32_t answerCtrl = VEXA_CSR_CTRL_STATUS;  // control bits the firmware leaves set
    uint32_t descWrites = 0;
    std::map<uint32_t, uint32_t> writes;  // register -> number of writes

    void process() {
        vexa_aq_desc desc = {};
        for (uint32_t i = 0; i < 8; ++i)
            vexa_desc_put32(&desc, 4 * i, regs[VEXA_CSR_DESC + 4 * i]);
        std::vector<uint8_t> data(4096);
        for (uint32_t i = 0; i < 1024; ++i)
            vexa_put_le32(&data[4 * i], regs[VEXA_CSR_DATA + 4 * i]);
        commands.push_back(desc);
        buffers.push_back(std::vector<uint8_t>(data.begin(), data.begin() + desc.datalen));
        if (firmware)
            firmware(desc, data);
        for (uint32_t i = 0; i < 8; ++i)
            regs[VEXA_CSR_DESC + 4 * i] = vexa_desc_get32(&desc, 4 * i);
        for (uint32_t i = 0; i < 1024; ++i)
            regs[VEXA_CSR_DATA + 4 * i] = vexa_le32(&data[4 * i]);
        regs[VEXA_CSR_CTRL] = answerCtrl;
    }
};

inline FakeDevice* g_device = nullptr;

inline KOR_STATUS FakeRead(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t* value) {
    *value = g_device->regs[offset];
    return KOR_SUCCESS;
}
inline KOR_STATUS FakeWrite(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t value) {
    g_device->regs[offset] = value;
    g_device->writes[offset]++;
    if (offset >= VEXA_CSR_DESC && offset < VEXA_CSR_DESC + 32)
        g_device->descWrites++;
    if (offset == VEXA_CSR_CTRL && (value & VEXA_CSR_CTRL_PENDING))
        g_device->process();
    return KOR_SUCCESS;
}
inline KOR_STATUS FakeOwnership(KOR_ADAPTER_HANDLE) { return KOR_SUCCESS; }

// Virtual time for the shared code's waits: delays advance the clock at once, and every
// reading moves it on a little so that a poll without a delay still ends.
inline uint64_t g_virtualNs = 0;
inline bool VirtualClockReading(uint64_t* ns) {
    g_virtualNs += 1000;
    *ns = g_virtualNs;
    return true;
}
inline bool VirtualDelay(uint64_t microseconds) {
    g_virtualNs += microseconds * 1000;
    return true;
}

// An adapter record in the handle table with the fake behind its register slots, and a
// hardware record that sends through the CSR mailbox.
class VexaSharedTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_device = &device;
        _KorOsSpecSetClockSourceForTest(VirtualClockReading, VirtualClockReading, VirtualDelay);
        KOR_DEVICE_LOCATION location = {};
        ASSERT_EQ(_KorAllocateAdapter(location, &adapter), KOR_SUCCESS);
        adapter->Operations.ReadMacRegister32 = FakeRead;
        adapter->Operations.WriteMacRegister32 = FakeWrite;
        hw.adapter = adapter;
        hw.vendor_id = KOR_MAKER_VENDOR_ID;
        hw.tools_q_in_csr = 1;
        hw.services.acquire_tools_q = FakeOwnership;
        hw.services.release_tools_q = FakeOwnership;
        device.regs[VEXA_CSR_ENABLE] = 1;
    }
    void TearDown() override {
        _KorFreeAdapter(adapter);
        g_device = nullptr;
        _KorOsSpecSetClockSourceForTest(nullptr, nullptr, nullptr);
    }

    FakeDevice device;
    KorAdapter* adapter = nullptr;
    vexa_hw hw = {};
};

}  // namespace vexatest
