// A small fake 40-gigabit function for the shared-code tests: plain registers behind an
// adapter record's register slots, admin queue rings in process memory whose firmware answers
// through a handler the test supplies, the SRCTL shadow-RAM registers, and a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "kor_adapter.h"
#include "kor_os.h"
#include "shared/selk_adminq.h"
#include "shared/selk_caps.h"
#include "shared/selk_commands.h"
#include "shared/selk_device.h"
#include "shared/selk_nvm.h"
#include "shared/selk_osdep.h"
#include "shared/selk_registers.h"
#include "shared/selk_type.h"

namespace selktest {

// What the fake firmware answers to one command: it may change the descriptor (retval,
// datalen, params) and the data buffer in place. Returning false leaves the command
// unanswered (the head does not move past it).
using Firmware = std::function<bool(selk_aq_desc& desc, std::vector<uint8_t>& data)>;

struct RingRegs {
    uint32_t bal, bah, len, head, tail;
};
constexpr RingRegs kPfSend = {SELK_PF_SQ_BASE_LO, SELK_PF_SQ_BASE_HI, SELK_PF_SQ_LEN, SELK_PF_SQ_HEAD, SELK_PF_SQ_TAIL};
constexpr RingRegs kPfRecv = {SELK_PF_RQ_BASE_LO, SELK_PF_RQ_BASE_HI, SELK_PF_RQ_LEN, SELK_PF_RQ_HEAD, SELK_PF_RQ_TAIL};
constexpr RingRegs kToolsSend = {SELK_TOOLS_SQ_BASE_LO, SELK_TOOLS_SQ_BASE_HI, SELK_TOOLS_SQ_LEN, SELK_TOOLS_SQ_HEAD,
                                 SELK_TOOLS_SQ_TAIL};
constexpr RingRegs kToolsRecv = {SELK_TOOLS_RQ_BASE_LO, SELK_TOOLS_RQ_BASE_HI, SELK_TOOLS_RQ_LEN, SELK_TOOLS_RQ_HEAD,
                                 SELK_TOOLS_RQ_TAIL};
constexpr RingRegs kVfSend = {SELK_VF_SQ_BASE_LO, SELK_VF_SQ_BASE_HI, SELK_VF_SQ_LEN, SELK_VF_SQ_HEAD, SELK_VF_SQ_TAIL};

struct FakeDevice {
    std::map<uint32_t, uint32_t> regs;
    std::map<uint32_t, uint32_t> forcedReads;  // reads answered with this value instead
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    std::vector<selk_aq_desc> commands;         // every command as the firmware saw it
    std::vector<std::vector<uint8_t>> buffers;  // and its data buffer
    Firmware firmware;
    bool answer = true;     // false: the firmware takes no command
    bool critical = false;  // an unanswered command sets the send ring's critical bit
    std::vector<uint16_t> sr = std::vector<uint16_t>(0x8000, 0);  // shadow RAM
    bool srctlStuck = false;                                      // the SRCTL done bit never comes
    std::map<void*, uint32_t> dma;                                // DMA blocks handed out and not yet freed
    uint64_t dmaAllocations = 0;
    uint64_t failDmaAt = 0;  // the n-th DMA allocation (1 = next) fails; 0: none

    // Default answers: firmware version and the NVM resource and read commands.
    uint16_t fwMajor = 7, fwMinor = 10, apiMajor = 1, apiMinor = 15;
    uint32_t fwBuild = 0x12345;
    uint32_t resourceRequests = 0, resourceReleases = 0;

    bool DefaultAnswer(selk_aq_desc& d, std::vector<uint8_t>& data) {
        switch (d.opcode) {
        case SELK_AQC_GET_VERSION:
            selk_desc_put32(&d, 20, fwBuild);
            selk_desc_put16(&d, 24, fwMajor);
            selk_desc_put16(&d, 26, fwMinor);
            selk_desc_put16(&d, 28, apiMajor);
            selk_desc_put16(&d, 30, apiMinor);
            return true;
        case SELK_AQC_REQUEST_RESOURCE:
            ++resourceRequests;
            selk_desc_put32(&d, 20, 3000);
            return true;
        case SELK_AQC_RELEASE_RESOURCE: ++resourceReleases; return true;
        case SELK_AQC_NVM_READ: {
            const uint32_t offset = selk_desc_get32(&d, 20);
            const uint16_t length = selk_desc_get16(&d, 18);
            for (uint32_t i = 0; i < length && i < data.size(); ++i) {
                const uint32_t at = offset + i;
                data[i] = at / 2 < sr.size() ? (uint8_t)(sr[at / 2] >> (8 * (at % 2))) : 0;
            }
            return true;
        }
        default: return true;
        }
    }

    static uint8_t* Bus(uint64_t address) { return reinterpret_cast<uint8_t*>((uintptr_t)address); }

    // The firmware takes every descriptor between its head and the new tail.
    void ProcessSend(const RingRegs& r, uint32_t tail) {
        const uint32_t entries = regs[r.len] & 0x3FF;
        uint8_t* base = Bus(((uint64_t)regs[r.bah] << 32) | regs[r.bal]);
        if (entries == 0 || base == nullptr || !answer) {
            if (!answer && critical) {
                regs[r.len] |= SELK_AQ_LEN_CRITICAL;
            }
            return;
        }
        uint32_t head = regs[r.head];
        while (head != tail && head < entries) {
            selk_aq_desc d;
            memcpy(&d, base + 32 * head, 32);
            std::vector<uint8_t> data;
            uint8_t* buffer = nullptr;
            if (d.flags & SELK_AQ_FLAG_BUF) {
                buffer = Bus(((uint64_t)selk_desc_get32(&d, 24) << 32) | selk_desc_get32(&d, 28));
                data.assign(buffer, buffer + d.datalen);
            }
            commands.push_back(d);
            buffers.push_back(data);
            const bool taken = firmware ? firmware(d, data) : DefaultAnswer(d, data);
            if (!taken) {
                if (critical) {
                    regs[r.len] |= SELK_AQ_LEN_CRITICAL;
                }
                break;
            }
            memcpy(base + 32 * head, &d, 32);
            if (buffer != nullptr && !data.empty()) {
                memcpy(buffer, data.data(), data.size());
            }
            head = (head + 1) % entries;
        }
        regs[r.head] = head;
    }

    // Posts an event into the next receive slot the host has given the firmware.
    bool PostEvent(const RingRegs& r, uint16_t opcode, uint16_t retval, uint16_t flags,
                   const std::vector<uint8_t>& payload, std::optional<uint16_t> datalen = std::nullopt) {
        const uint32_t entries = regs[r.len] & 0x3FF;
        uint8_t* base = Bus(((uint64_t)regs[r.bah] << 32) | regs[r.bal]);
        const uint32_t head = regs[r.head];
        if (entries == 0 || base == nullptr || head == regs[r.tail]) {
            return false;  // never past the host's tail
        }
        selk_aq_desc d;
        memcpy(&d, base + 32 * head, 32);
        uint8_t* buffer = Bus(((uint64_t)selk_desc_get32(&d, 24) << 32) | selk_desc_get32(&d, 28));
        const size_t n = payload.size() < d.datalen ? payload.size() : d.datalen;
        if (n != 0) {
            memcpy(buffer, payload.data(), n);
        }
        d.flags = (uint16_t)(d.flags | flags);
        d.opcode = opcode;
        d.retval = retval;
        d.datalen = datalen.has_value() ? *datalen : (uint16_t)n;
        memcpy(base + 32 * head, &d, 32);
        regs[r.head] = (head + 1) % entries;
        return true;
    }

    void Write(uint32_t offset, uint32_t value) {
        writes.emplace_back(offset, value);
        regs[offset] = value;
        for (const RingRegs* r : {&kPfSend, &kToolsSend, &kVfSend}) {
            if (offset == r->tail) {
                ProcessSend(*r, value);
            }
        }
        if (offset == GLNVM_SRCTL && (value & SELK_SRCTL_START) != 0) {
            const uint32_t word = (value >> SELK_SRCTL_ADDR_SHIFT) & 0xFFFF;
            regs[SELK_REG_SR_DATA] = (uint32_t)(word < sr.size() ? sr[word] : 0) << 16;
        }
    }

    uint32_t Read(uint32_t offset) {
        auto forced = forcedReads.find(offset);
        if (forced != forcedReads.end()) {
            return forced->second;
        }
        if (offset == GLNVM_SRCTL) {
            return srctlStuck ? 0 : SELK_SRCTL_DONE;
        }
        return regs[offset];
    }

    size_t WritesTo(uint32_t offset) const {
        size_t n = 0;
        for (const auto& w : writes) {
            n += w.first == offset ? 1 : 0;
        }
        return n;
    }
};

inline FakeDevice* g_device = nullptr;

inline KOR_STATUS FakeRead(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t* value) {
    *value = g_device->Read(offset);
    return KOR_SUCCESS;
}
inline KOR_STATUS FakeWrite(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t value) {
    g_device->Write(offset, value);
    return KOR_SUCCESS;
}

inline void* FakeAllocDma(selk_hw*, uint32_t size, uint32_t alignment, uint64_t* bus) {
    if (g_device->failDmaAt != 0 && ++g_device->dmaAllocations == g_device->failDmaAt) {
        return nullptr;
    }
    const size_t rounded = ((size + alignment - 1) / alignment) * alignment;
    void* block = aligned_alloc(alignment, rounded);
    memset(block, 0, rounded);
    g_device->dma[block] = size;
    *bus = (uint64_t)(uintptr_t)block;
    return block;
}
inline void FakeFreeDma(selk_hw*, void* va) {
    g_device->dma.erase(va);
    free(va);
}

// Virtual time: delays advance the clock at once, every reading moves it on a little.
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
// hardware record set up as the module creates it (32 entries, 4096-byte buffers).
class SelkShared : public ::testing::Test {
protected:
    void SetUp() override {
        g_device = &device;
        g_virtualNs = 0;
        _KorOsSpecSetClockSourceForTest(VirtualClockReading, VirtualClockReading, VirtualDelay);
        KOR_DEVICE_LOCATION location = {};
        ASSERT_EQ(_KorAllocateAdapter(location, &adapter), KOR_SUCCESS);
        adapter->Operations.ReadMacRegister32 = FakeRead;
        adapter->Operations.WriteMacRegister32 = FakeWrite;
        hw.adapter = adapter;
        hw.vendor_id = KOR_MAKER_VENDOR_ID;
        hw.device_id = 0x1572;
        hw.mac_type = SELK_MAC_PF;
        hw.debug_mask = 0xFFFFFFFF;
        hw.aq.num_arq_entries = 32;
        hw.aq.num_asq_entries = 32;
        hw.aq.arq_buf_size = 4096;
        hw.aq.asq_buf_size = 4096;
        hw.nvm.sr_size = 0x8000;
        hw.osdep.alloc_dma = FakeAllocDma;
        hw.osdep.free_dma = FakeFreeDma;
        device.regs[SELK_REG_FLASH_CTL] = SELK_FLASH_NORMAL_MODE;
        device.regs[SELK_REG_NVM_SIZE] = 6 << 5;  // 512 << 6 = 0x8000 words
    }
    void TearDown() override {
        device.firmware = nullptr;  // a test's handler may refer to its own locals
        if (hw.aq.asq.count != 0 || hw.aq.arq.count != 0) {
            selk_shutdown_adminq(&hw);
        }
        EXPECT_TRUE(device.dma.empty()) << device.dma.size() << " DMA blocks left";
        _KorFreeAdapter(adapter);
        g_device = nullptr;
        _KorOsSpecSetClockSourceForTest(nullptr, nullptr, nullptr);
    }

    // Milliseconds of virtual time since the test began.
    static uint64_t ElapsedMs() { return g_virtualNs / 1000000; }

    const RingRegs& SendRegs() const { return hw.use_tools_queue ? kToolsSend : kPfSend; }
    const RingRegs& RecvRegs() const { return hw.use_tools_queue ? kToolsRecv : kPfRecv; }

    FakeDevice device;
    KorAdapter* adapter = nullptr;
    selk_hw hw = {};
};

}  // namespace selktest
