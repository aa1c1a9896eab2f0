// A started gigabit adapter with its rings, on a virtual-time host with the tool kernel driver
// (whose DMA blocks the rings live in), and what the tests read of it: the queue registers as
// the model holds them, the descriptors and buffers as the device sees them in DMA memory, and
// the kernel's count of DMA blocks.
#pragma once

#include <cstring>

#include "kernel/tool_driver.h"
#include "kor_generic_services.h"
#include "model/vosk/vosk_model.h"
#include "private/tremix_txrx.h"
#include "test_tremix_fixture.h"
#include "wire/wire_port.h"

namespace tremixtest {

constexpr uint32_t kTrafficFlags = KOR_INIT_FLAG_TX_RX | kNvmFlags;

class TremixTraffic : public TremixHost {
protected:
    static hostsim::kernel::ToolMemory& Dma() { return hostsim::kernel::ToolDriverInterface::shared()->memory(); }

    // Starts a host with one function per device id (buses kBus, kBus + 1, ...) and opens the
    // first for traffic without starting it.
    void OpenTraffic(std::initializer_list<uint16_t> deviceIds, KOR_ADAPTER_HANDLE* handle) {
        std::vector<nlohmann::json> functions;
        uint8_t bus = kBus;
        for (uint16_t id : deviceIds) {
            functions.push_back(TremixFunction(bus++, id));
        }
        ASSERT_NO_FATAL_FAILURE(Start(true, functions));
        blocksBeforeOpen_ = Dma().blockCount();
        ASSERT_EQ(Open(kTrafficFlags, handle), KOR_SUCCESS);
    }
    size_t blocksBeforeOpen_ = 0;

    void StartTraffic(uint16_t deviceId, KOR_ADAPTER_HANDLE* handle) {
        ASSERT_NO_FATAL_FAILURE(OpenTraffic({deviceId}, handle));
        ASSERT_EQ(KorStartAdapter(*handle), KOR_SUCCESS);
    }

    // Starts a host with the two ports of one adapter of `deviceId` joined by a cable (3 m).
    void StartCabledHost(uint16_t deviceId) {
        nlohmann::json a = TremixFunction(kBus, deviceId);
        nlohmann::json b = TremixFunction(kBus, deviceId);
        b["location"] = "0000:18:00.1";
        b["interface"] = "vmnic99";
        b["mac_address"] = "02:00:18:00:00:01";
        ASSERT_NO_FATAL_FAILURE(Start(true, {a, b}));
        const auto portA = *hostsim::PciLocation::parse("0000:18:00.0");
        const auto portB = *hostsim::PciLocation::parse("0000:18:00.1");
        hostsim::wire::connectPorts(host(), portA, portB, 3);
    }
    // Starts that host and opens both ports for traffic, without starting them.
    void OpenCabledPorts(uint16_t deviceId, KOR_ADAPTER_HANDLE* first, KOR_ADAPTER_HANDLE* second) {
        ASSERT_NO_FATAL_FAILURE(StartCabledHost(deviceId));
        KOR_DEVICE_LOCATION locationB = Location();
        locationB.DeviceFunction = KorMakeDeviceFunction(0, 1);
        ASSERT_EQ(Open(kTrafficFlags, first), KOR_SUCCESS);
        ASSERT_EQ(Open(kTrafficFlags, second, locationB), KOR_SUCCESS);
    }

    // Starts the adapter when it is stopped, turns both units on and resets the link with the
    // loopback kind (0xFFFF: none) and forced speed, then waits for a looped PHY's link.
    void LinkForTraffic(KOR_ADAPTER_HANDLE handle, uint32_t loopback, uint32_t forced = 0x20) {
        if (Context(handle)->Stopped != 0) {
            ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
        }
        ASSERT_EQ(KorSetTransmitUnit(handle, 1), KOR_SUCCESS);
        ASSERT_EQ(KorSetReceiveUnit(handle, 1), KOR_SUCCESS);
        KOR_LINK_SETTINGS s = {};
        s.Size = sizeof(s);
        s.Word1 = 1;
        s.Word2 = 0x2F;
        s.Word4 = forced;
        s.Word7 = 1;
        _KorTremixSetLoopbackField(&s, loopback);
        (void)KorResetLink(handle, &s, nullptr);
        KorDelayMilliseconds(50);  // a looped PHY's link comes up on the host's clock
    }

    uint32_t Reg(KOR_ADAPTER_HANDLE handle, uint32_t offset) {
        uint32_t value = 0;
        EXPECT_EQ(KorReadMacRegister32(handle, offset, &value), KOR_SUCCESS) << std::hex << offset;
        return value;
    }
    void SetReg(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
        EXPECT_EQ(KorWriteMacRegister32(handle, offset, value), KOR_SUCCESS) << std::hex << offset;
    }

    KOR_TREMIX_TX_RING TxRing(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
        KOR_TREMIX_TX_RING ring = {};
        EXPECT_EQ(KorSetTransmitQueueInfo(handle, queue, &ring, 0), KOR_SUCCESS);
        return ring;
    }
    KOR_TREMIX_RX_RING RxRing(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
        KOR_TREMIX_RX_RING ring = {};
        EXPECT_EQ(KorSetReceiveQueueInfo(handle, queue, &ring, 0), KOR_SUCCESS);
        return ring;
    }

    // A descriptor as the device reads it from DMA memory.
    struct Descriptor {
        uint32_t d[4];
        uint8_t byte(size_t i) const { return reinterpret_cast<const uint8_t*>(d)[i]; }
    };
    Descriptor DeviceDescriptor(uint64_t ringPhysical, uint32_t index) {
        Descriptor out = {};
        EXPECT_TRUE(Dma().read(ringPhysical + 16ull * index, out.d, sizeof(out.d)));
        return out;
    }
    void WriteDeviceDescriptor(uint64_t ringPhysical, uint32_t index, const Descriptor& value) {
        EXPECT_TRUE(Dma().write(ringPhysical + 16ull * index, value.d, sizeof(value.d)));
    }
    std::vector<uint8_t> DeviceBytes(uint64_t physical, size_t length) {
        std::vector<uint8_t> out(length);
        EXPECT_TRUE(Dma().read(physical, out.data(), length));
        return out;
    }

    hostsim::vosk::VoskModel& ModelAt(uint8_t bus = kBus) {
        char location[16];
        snprintf(location, sizeof(location), "0000:%02x:00.0", bus);
        auto* model =
            dynamic_cast<hostsim::vosk::VoskModel*>(&host().function(*hostsim::PciLocation::parse(location))->model());
        EXPECT_NE(model, nullptr);
        return *model;
    }

    // One frame taken off receive queue 0 (up to 4096 bytes) with its status word.
    struct Received {
        KOR_STATUS status = 0;
        std::vector<uint8_t> bytes;
        uint32_t word = 0;
    };
    Received Receive(KOR_ADAPTER_HANDLE handle) {
        Received r;
        r.bytes.resize(4096);
        uint32_t size = (uint32_t)r.bytes.size();
        r.status = KorReceiveDataOnQueue(handle, 0, r.bytes.data(), &size, &r.word);
        r.bytes.resize(r.status == KOR_SUCCESS ? size : 0);
        return r;
    }

    static std::vector<uint8_t> Frame(size_t length, uint8_t seed) {
        std::vector<uint8_t> frame(length);
        for (size_t i = 0; i < length; ++i) {
            frame[i] = (uint8_t)(seed + i * 7);
        }
        return frame;
    }
};

}  // namespace tremixtest
