// A module context over the fake 100-gigabit function, with an SPI flash controller in front
// of a flash array of a chosen size: reads, 64-byte writes (programming clears bits) and
// 4 KB sector erases as the controller's registers describe them, an address at or past the
// end of the part answered with the SPI error bit, and chosen status bits forced on.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "kor_ops_logic.h"
#include "shared/vexa_registers.h"
#include "test_vexa_shared_fixture.h"
#include "vexa_i.h"

namespace vexatest {

struct FakeSpiFlash {
    std::vector<uint8_t> bytes;
    std::deque<uint32_t> readFifo;
    std::vector<uint32_t> writeFifo;
    uint32_t status = 0;
    uint32_t forcedStatus = 0;         // or-ed into every transfer's status
    uint32_t forcedStatusTries = ~0u;  // transfers that get the forced bits
    uint32_t transfers = 0;
    bool dead = false;  // every transfer fails (a flash that answers nothing)

    void Run(std::map<uint32_t, uint32_t>& regs) {
        ++transfers;
        const uint32_t command = regs[VEXA_REG_SPI_COMMAND];
        const uint32_t address = regs[VEXA_REG_SPI_ADDRESS];
        const uint32_t count = regs[VEXA_REG_SPI_COUNT];
        status = 0;
        if (dead) {
            status = 0x80000000;
        } else if (command == 0x41000) {
            if (address >= bytes.size()) {
                status = 0x80000000;
            } else {
                memset(&bytes[address & ~0xFFFu], 0xFF, 4096);
            }
        } else if ((uint64_t)address + count > bytes.size()) {
            status = 0x80000000;
        } else if (command == 0x11000) {
            for (uint32_t i = 0; i < count; i += 4) {
                uint32_t dword = 0;
                memcpy(&dword, &bytes[address + i], 4);
                readFifo.push_back(dword);
            }
        } else if (command == 0x21000) {
            for (uint32_t i = 0; i < count / 4 && i < writeFifo.size(); ++i) {
                for (uint32_t b = 0; b < 4; ++b)
                    bytes[address + 4 * i + b] &= (uint8_t)(writeFifo[i] >> (8 * b));
            }
        }
        if (forcedStatusTries != 0) {
            status |= forcedStatus;
            if (forcedStatus != 0 && forcedStatusTries != ~0u)
                --forcedStatusTries;
        }
        writeFifo.clear();
    }
};

inline FakeSpiFlash* g_spi = nullptr;

inline KOR_STATUS FakeSpiRead(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    if (offset == VEXA_REG_SPI_READ_DATA) {
        *value = g_spi->readFifo.empty() ? 0xDEADBEEF : g_spi->readFifo.front();
        if (!g_spi->readFifo.empty())
            g_spi->readFifo.pop_front();
        return KOR_SUCCESS;
    }
    if (offset == VEXA_REG_SPI_STATUS) {
        *value = g_spi->status;
        return KOR_SUCCESS;
    }
    if (offset == VEXA_REG_SPI_CONTROL) {
        *value = 0;  // never busy
        return KOR_SUCCESS;
    }
    return FakeRead(handle, offset, value);
}

inline KOR_STATUS FakeSpiWrite(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    if (offset == VEXA_REG_SPI_WRITE_DATA) {
        g_spi->writeFifo.push_back(value);
    }
    const KOR_STATUS status = FakeWrite(handle, offset, value);
    if (offset == VEXA_REG_SPI_CONTROL) {
        g_spi->Run(g_device->regs);
    }
    return status;
}

// The fake function with a module context (MAC type VQA unless a test changes it) and the
// SPI fake in front of its registers.
class VexaFlashTest : public VexaSharedTest {
protected:
    void SetUp() override {
        VexaSharedTest::SetUp();
        g_spi = &spi;
        spi.bytes.assign(0x100000, 0xFF);
        adapter->Operations.ReadMacRegister32 = FakeSpiRead;
        adapter->Operations.WriteMacRegister32 = FakeSpiWrite;
        context = static_cast<KOR_VEXA_ADAPTER_INTERFACE*>(KOR_ALLOCATE(sizeof(KOR_VEXA_ADAPTER_INTERFACE)));
        ASSERT_NE(context, nullptr);
        memset(context, 0, sizeof(*context));
        context->Hw = hw;
        context->Hw.device_id = 0x1592;
        context->Hw.mac_type = VEXA_MAC_2;
        context->Hw.services.acquire_tools_q = FakeOwnership;
        context->Hw.services.release_tools_q = FakeOwnership;
        context->ToolsQRefCount = 1;  // the tools queue is held around each test's calls
        adapter->ModuleContext = context;
        adapter->MacType = KOR_MAC_TYPE_VEXA_VQA;
        handle = adapter;
    }
    void TearDown() override {
        adapter->ModuleContext = nullptr;
        KOR_FREE(context);
        g_spi = nullptr;
        VexaSharedTest::TearDown();
    }
    // The controller transfers a call made (control-register writes).
    uint32_t ControlWrites() { return device.writes[VEXA_REG_SPI_CONTROL]; }

    FakeSpiFlash spi;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_ADAPTER_HANDLE handle = nullptr;
};

}  // namespace vexatest
