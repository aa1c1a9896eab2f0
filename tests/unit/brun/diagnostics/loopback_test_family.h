// A small adapter family for the diagnostics tests on a simulated host: its module claims the
// default host's gigabit function and gives the opened adapter a device in memory: registers,
// a FIFO, PHY registers, an EEPROM and a flash that really hold what is written (with stuck
// bits and failing accesses on request), and a wire that hands every sent frame back to the
// receive queue (or drops, corrupts or marks one bad on request). Its slot filler installs the
// engine's generic tests the way a family's diagnostic table does, and a packet builder of the
// test's own makes numbered frames.
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "brun.h"
#include "brun_diagnostics.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "vosk_mac_types.h"

namespace loopback_family {

constexpr uint16_t kClaimedDevice = 0x1521;
constexpr uint8_t kMac[6] = {0x00, 0x1B, 0x21, 0x0A, 0x0B, 0x0C};
constexpr uint32_t kRxStatusCrcError = 0x2;

struct Frame {
    std::vector<uint8_t> bytes;
    uint32_t status = 0;
    uint64_t descriptor[2] = {};  // what a receive with the descriptor writes back
    uint32_t queue = 0;           // where the adapter's filters put it (for a test's steering)
};

// The device behind the adapter. Frame numbers count from 1.
struct Device {
    std::map<uint32_t, uint32_t> registers;
    std::map<uint32_t, uint32_t> stuckLow;  // register -> bits that always read 0
    std::set<uint32_t> failingRegisters;    // accesses answer an error
    std::vector<uint32_t> fifo = std::vector<uint32_t>(64);
    int32_t stuckFifoDword = -1;
    std::map<uint32_t, uint16_t> phy;  // (page << 16) | register
    std::set<uint32_t> failingPhy;
    std::vector<uint16_t> eeprom = std::vector<uint16_t>(64);
    bool eepromWriteFails = false;
    std::deque<Frame> rx;
    uint32_t dropFrame = 0;     // this frame is lost
    uint32_t corruptFrame = 0;  // this frame has byte corruptByte flipped
    uint32_t corruptByte = 0;
    uint32_t badFcsFrame = 0;  // this frame arrives with a CRC error
    bool linkUp = true;
    uint32_t loopbackMode = 1;  // MAC loopback: no link needed
    uint32_t framesSent = 0;
    uint32_t resets = 0;
    bool resetFails = false;
    // The adapter's offloads: what they do to a frame on its way to the receive queue.
    std::function<void(KOR_ADAPTER_HANDLE, Frame&)> onWire;
    // Opt-in receive queues: when set, each frame goes to the receive queue this names (from
    // the transmit queue and the frame), and receives and counts read that queue's frames.
    std::function<uint32_t(KOR_ADAPTER_HANDLE, uint32_t, Frame&)> steer;
    std::map<uint32_t, std::deque<Frame>> queues;
    // Opt-in: functions opened from now on take descriptor types (they refuse them otherwise).
    bool descriptorTypes = false;
    // Opt-in: the transmitter reads bit 0 of the options word as the end of the frame, as the
    // 10- and 40-gigabit adapters do; a piece without it waits for the piece that ends the frame.
    bool endOfFrameByOptions = false;
    std::vector<uint8_t> openFrame;
    uint32_t confirmedSends = 0;  // transmits that waited for the adapter's confirmation
};

inline Device* g_device = nullptr;

inline Device& D() { return *g_device; }

inline KOR_STATUS Fail() { return KOR_REGISTER_ACCESS_FAILED; }

// The frames a receive on `queue` reads: that queue's with steering, else the one queue.
inline std::deque<Frame>& RxOf(uint32_t queue) { return D().steer ? D().queues[queue] : D().rx; }

// ---- Access-layer operations ---------------------------------------------------------------
inline KOR_STATUS ReadMac(KOR_ADAPTER_HANDLE, uint8_t* mac) {
    memcpy(mac, kMac, sizeof(kMac));
    return KOR_SUCCESS;
}
inline KOR_STATUS ReadRegister(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t* value) {
    if (D().failingRegisters.count(offset) != 0) {
        return Fail();
    }
    *value = D().registers[offset] & ~D().stuckLow[offset];
    return KOR_SUCCESS;
}
inline KOR_STATUS WriteRegister(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t value) {
    if (D().failingRegisters.count(offset) != 0) {
        return Fail();
    }
    D().registers[offset] = value;
    return KOR_SUCCESS;
}
inline KOR_STATUS ReadFifo(KOR_ADAPTER_HANDLE, uint32_t index, uint32_t* value) {
    if (index >= D().fifo.size()) {
        return KOR_INVALID_PARAMETER;
    }
    *value = (int32_t)index == D().stuckFifoDword ? 0x00000001 : D().fifo[index];
    return KOR_SUCCESS;
}
inline KOR_STATUS WriteFifo(KOR_ADAPTER_HANDLE, uint32_t index, uint32_t value) {
    if (index >= D().fifo.size()) {
        return KOR_INVALID_PARAMETER;
    }
    D().fifo[index] = value;
    return KOR_SUCCESS;
}
inline uint32_t FifoSize(KOR_ADAPTER_HANDLE, uint32_t) { return (uint32_t)D().fifo.size() * 4; }
inline KOR_STATUS ReadPhy(KOR_ADAPTER_HANDLE, uint32_t page, uint32_t reg, uint16_t* value) {
    const uint32_t address = (page << 16) | reg;
    if (D().failingPhy.count(address) != 0) {
        return Fail();
    }
    *value = D().phy[address];
    return KOR_SUCCESS;
}
inline KOR_STATUS WritePhy(KOR_ADAPTER_HANDLE, uint32_t page, uint32_t reg, uint16_t value) {
    const uint32_t address = (page << 16) | reg;
    if (D().failingPhy.count(address) != 0) {
        return Fail();
    }
    D().phy[address] = value;
    return KOR_SUCCESS;
}
inline KOR_STATUS ReadEeprom(KOR_ADAPTER_HANDLE, uint32_t word, uint16_t* value) {
    if (word >= D().eeprom.size()) {
        return KOR_INVALID_PARAMETER;
    }
    *value = D().eeprom[word];
    return KOR_SUCCESS;
}
inline KOR_STATUS WriteEeprom(KOR_ADAPTER_HANDLE, uint32_t word, uint16_t value) {
    if (word >= D().eeprom.size() || D().eepromWriteFails) {
        return KOR_EEPROM_WRITE_FAILURE;
    }
    D().eeprom[word] = value;
    return KOR_SUCCESS;
}
inline KOR_STATUS Reset(KOR_ADAPTER_HANDLE) {
    D().resets++;
    return D().resetFails ? KOR_ADAPTER_RESET_FAILED : KOR_SUCCESS;
}
inline KOR_STATUS Start(KOR_ADAPTER_HANDLE) { return KOR_SUCCESS; }
inline KOR_STATUS Stop(KOR_ADAPTER_HANDLE) { return KOR_SUCCESS; }
inline KOR_STATUS ResetLink(KOR_ADAPTER_HANDLE, void*, void*) { return KOR_SUCCESS; }
inline KOR_STATUS SetUnit(KOR_ADAPTER_HANDLE, uint8_t) { return KOR_SUCCESS; }
inline KOR_STATUS SetDescriptorType(KOR_ADAPTER_HANDLE, uint32_t) { return KOR_SUCCESS; }
inline KOR_STATUS LinkState(KOR_ADAPTER_HANDLE, uint32_t* record) {
    auto* state = reinterpret_cast<KOR_LINK_STATE*>(record);
    state->LinkUp = D().linkUp ? 1 : 0;
    state->Speed = D().linkUp ? 0x20 : 0;
    state->Loopback = D().loopbackMode;
    return KOR_SUCCESS;
}
// The wire: the frame goes back to the receive queue unless a knob says otherwise.
inline KOR_STATUS Transmit(KOR_ADAPTER_HANDLE h, uint32_t queue, void* data, uint32_t size, uint32_t* options) {
    Device& d = D();
    const uint8_t* bytes = static_cast<uint8_t*>(data);
    if (d.endOfFrameByOptions && options != nullptr && (*options & 1) == 0) {
        d.openFrame.insert(d.openFrame.end(), bytes, bytes + size);
        return KOR_SUCCESS;
    }
    Frame frame;
    frame.bytes.swap(d.openFrame);
    frame.bytes.insert(frame.bytes.end(), bytes, bytes + size);
    size = (uint32_t)frame.bytes.size();
    const uint32_t number = ++d.framesSent;
    if (number == d.dropFrame) {
        return KOR_SUCCESS;
    }
    if (number == d.corruptFrame && d.corruptByte < size) {
        frame.bytes[d.corruptByte] ^= 0xFF;
    }
    if (number == d.badFcsFrame) {
        frame.status |= kRxStatusCrcError;
    }
    if (d.onWire) {
        d.onWire(h, frame);
    }
    if (d.steer) {
        const uint32_t to = d.steer(h, queue, frame);
        d.queues[to].push_back(frame);
        return KOR_SUCCESS;
    }
    d.rx.push_back(frame);
    return KOR_SUCCESS;
}
inline KOR_STATUS TransmitConfirm(KOR_ADAPTER_HANDLE h, uint32_t q, void* data, uint32_t size, uint32_t,
                                  uint32_t* options) {
    D().confirmedSends++;
    return Transmit(h, q, data, size, options);
}
inline KOR_STATUS Receive(KOR_ADAPTER_HANDLE, uint32_t queue, void* buffer, uint32_t* size, uint32_t* status) {
    std::deque<Frame>& rx = RxOf(queue);
    if (rx.empty()) {
        return KOR_NO_RECEIVE_PENDING;
    }
    Frame frame = rx.front();
    rx.pop_front();
    const uint32_t room = size != nullptr ? *size : 0;
    const uint32_t copied = (uint32_t)frame.bytes.size() < room ? (uint32_t)frame.bytes.size() : room;
    if (buffer != nullptr) {
        memcpy(buffer, frame.bytes.data(), copied);
    }
    if (size != nullptr) {
        *size = (uint32_t)frame.bytes.size();
    }
    if (status != nullptr) {
        *status = frame.status;
    }
    return KOR_SUCCESS;
}
// The receive that also hands back the frame's descriptor (two 64-bit words).
// The frame's descriptor words go to the receive information (the fifth argument) or, when the
// caller asks for the written-back descriptor copy alone, to that copy (the sixth).
inline KOR_STATUS ReceiveWithDescriptor(KOR_ADAPTER_HANDLE h, uint32_t queue, void* buffer, uint32_t* size,
                                        void* descriptor, void* writeBack) {
    uint64_t words[2] = {};
    if (!RxOf(queue).empty()) {
        memcpy(words, RxOf(queue).front().descriptor, sizeof(words));
    }
    const KOR_STATUS status = Receive(h, queue, buffer, size, nullptr);
    if (status == KOR_SUCCESS && descriptor != nullptr) {
        memcpy(descriptor, words, sizeof(words));
    }
    if (status == KOR_SUCCESS && descriptor == nullptr && writeBack != nullptr) {
        memcpy(writeBack, words, sizeof(words));
    }
    return status;
}
inline KOR_STATUS ReceiveCount(KOR_ADAPTER_HANDLE, uint32_t queue, uint32_t* count) {
    *count = (uint32_t)RxOf(queue).size();
    return KOR_SUCCESS;
}
inline uint32_t g_receiveDescriptors = 256;
inline KOR_STATUS ReceiveDescriptors(KOR_ADAPTER_HANDLE, uint32_t* count) {
    *count = g_receiveDescriptors;
    return KOR_SUCCESS;
}

// ---- The module ---------------------------------------------------------------------------
inline bool ClaimsIds(KOR_VENDOR_INFORMATION information) {
    return information.VendorId == KOR_MAKER_VENDOR_ID && information.DeviceId == kClaimedDevice;
}
// The function's ids straight from its configuration space (dword 0: vendor and device).
inline bool ClaimsLocation(KOR_DEVICE_LOCATION location) {
    uint32_t ids = 0;
    return KorReadPciConfig32(location, 0, &ids) == KOR_SUCCESS && (ids & 0xFFFF) == KOR_MAKER_VENDOR_ID &&
           (ids >> 16) == kClaimedDevice;
}
inline KOR_STATUS GetMacType(KOR_DEVICE_LOCATION, KOR_MAC_TYPE* macType) {
    *macType = KorMakeMacType(KOR_TREMIX_MODULE_ID, 34);
    return KOR_SUCCESS;
}
inline KOR_STATUS Initialize(KOR_DEVICE_LOCATION, KOR_DEVICE*, KOR_ADAPTER_HANDLE handle, uint32_t) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    adapter->MacType = KorMakeMacType(KOR_TREMIX_MODULE_ID, 34);
    KOR_ADAPTER_OPERATIONS& o = adapter->Operations;
    o.ReadAdapterMacAddress = ReadMac;
    o.ReadMacRegister32 = ReadRegister;
    o.WriteMacRegister32 = WriteRegister;
    o.ReadFifo32 = ReadFifo;
    o.WriteFifo32 = WriteFifo;
    o.GetFifoSize = FifoSize;
    o.ReadPhyRegister16Ex = ReadPhy;
    o.WritePhyRegister16Ex = WritePhy;
    o.ReadEeprom16 = ReadEeprom;
    o.WriteEeprom16 = WriteEeprom;
    o.ResetAdapter = Reset;
    o.StartAdapter = Start;
    o.StopAdapter = Stop;
    o.ResetLink = ResetLink;
    o.SetTransmitUnit = SetUnit;
    o.SetReceiveUnit = SetUnit;
    o.GetLinkState = LinkState;
    o.TransmitDataOnQueue = Transmit;
    o.TransmitDataAndConfirmOnQueue = TransmitConfirm;
    o.ReceiveDataOnQueue = Receive;
    o.ReceiveDataAndDescriptorOnQueue = ReceiveWithDescriptor;
    o.GetReceiveResourceCountOnQueue = ReceiveCount;
    o.GetRxResourceAllocationAmount = ReceiveDescriptors;
    if (D().descriptorTypes) {
        o.SetTxDescriptorType = SetDescriptorType;
        o.SetRxDescriptorType = SetDescriptorType;
    }
    return KOR_SUCCESS;
}
inline bool Present() { return true; }
inline uint32_t InterfaceVersion() { return KorModuleInterfaceVersions[KOR_TREMIX_MODULE_ID]; }

inline const KOR_MODULE_INTERFACE kModule = {
    ClaimsLocation, ClaimsIds, GetMacType, Initialize, nullptr, nullptr, Present, InterfaceVersion, nullptr, nullptr,
};

// ---- The family's diagnostic slots -------------------------------------------------------------
// Loopback runs are kept short: the family caps the packet count of a run.
inline uint64_t g_loopbackPackets = 40;

inline KOR_STATUS MacLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, KOR_LINK_SETTINGS*, uint16_t,
                              void*, volatile uint32_t* stop) {
    parameters->PacketsToSend = g_loopbackPackets;
    return _BrunGenericTestTransmitAndReceiveLockStep(node, parameters, node->MacAddress, 0, nullptr, stop);
}
inline KOR_STATUS DefaultLink(BRUN_ADAPTER_NODE*, KOR_LINK_SETTINGS* settings) {
    BRUN_LINK_AUTONEG_ENABLED(*settings) = 1;
    BRUN_LINK_ADVERTISED_SPEED_DUPLEX(*settings) = 0x2F;
    return KOR_SUCCESS;
}
// The register test: the pattern test over registers 0x100 to 0x10C.
inline KOR_STATUS Registers(BRUN_ADAPTER_NODE* node, uint32_t* result, volatile uint32_t* stop) {
    const uint32_t errors = _BrunRegisterPatternTest(node, 0x100, 0xFFFFFFFF, 0xFFFFFFFF, 4, stop);
    if (result != nullptr) {
        *result = errors;
    }
    return errors == 0 ? KOR_SUCCESS : BRUN_STATUS_REGISTER_TEST_FAILED;
}
inline KOR_STATUS SupportedTests(BRUN_ADAPTER_NODE*, uint32_t* count, uint32_t* ids) {
    const uint32_t list[] = {BRUN_TEST_REGISTER, BRUN_TEST_FIFO, BRUN_TEST_LINK, BRUN_TEST_MAC_LOOPBACK};
    uint32_t n = 0;
    for (uint32_t id : list) {
        if (n < *count) {
            ids[n++] = id;
        }
    }
    *count = n;
    return KOR_SUCCESS;
}

template <typename F>
BRUN_DIAGNOSTIC_SLOT Slot(F function) {
    return reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(function);
}

inline KOR_STATUS FillSlots(BRUN_ADAPTER_NODE* node) {
    BRUN_DIAGNOSTIC_FUNCTIONS& s = node->Diagnostics;
    s.BrunFuncTestMacLoopback = Slot(MacLoopback);
    s.BrunFuncTestTransmitAndReceiveLockStep = Slot(_BrunGenericTestTransmitAndReceiveLockStep);
    s.BrunFuncGetDefaultLinkSettings = Slot(DefaultLink);
    s.BrunFuncTestLink = Slot(_BrunGenericTestLink);
    s.BrunFuncTestRegisters = Slot(Registers);
    s.BrunFuncTestFifo = Slot(_BrunGenericTestFifo);
    s.BrunFuncGetSupportedTests = Slot(SupportedTests);
    s.BrunFuncUpdateThroughput = Slot(_BrunUpdateThroughput);
    return KOR_SUCCESS;
}

// ---- The test's packet builder: the node's test frame, numbered -------------------------------
inline uint32_t Crc32(const uint8_t* data, uint32_t length) {
    uint32_t crc = 0xFFFFFFFF;
    for (uint32_t i = 0; i < length; i++) {
        crc ^= data[i];
        for (int b = 0; b < 8; b++) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

inline uint32_t g_framesBuilt = 0;

// Destination, own address, a length word, "ADAPTER DIAGNOSTIC" at 18, the frame number at
// 40 and a payload from 44 on; with CalculatePacketDataCrc the CRC word at 44 in the form the
// engine checks.
inline uint32_t BuildFrame(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, const uint8_t* destination,
                           uint32_t, const uint8_t*, uint8_t* frame) {
    const uint32_t length = parameters->PacketSize != 0 ? parameters->PacketSize : 256;
    memset(frame, 0, length);
    memcpy(frame, destination, 6);
    memcpy(frame + 6, node->MacAddress, 6);
    frame[12] = (uint8_t)(length >> 8);
    frame[13] = (uint8_t)length;
    memcpy(frame + 18, "ADAPTER DIAGNOSTIC", 18);
    const uint32_t number = ++g_framesBuilt;
    memcpy(frame + 40, &number, 4);
    for (uint32_t i = 44; i < length; i++) {
        frame[i] = (uint8_t)(i * 7 + number);
    }
    if (parameters->CalculatePacketDataCrc) {
        memset(frame + 44, 0, 4);
        const uint32_t crc = Crc32(frame, length);
        frame[44] = (uint8_t)(crc >> 24);
        frame[45] = (uint8_t)(crc >> 16);
        frame[46] = (uint8_t)(crc >> 8);
        frame[47] = (uint8_t)crc;
    }
    return length;
}

inline uint32_t HeaderLength(BRUN_ADAPTER_NODE*, const BRUN_TXRX_PARAMETERS*) { return 44; }

inline bool VerifyCrc(const uint8_t* frame, uint32_t length) {
    std::vector<uint8_t> copy(frame, frame + length);
    memset(copy.data() + 44, 0, 4);
    const uint32_t crc = Crc32(copy.data(), length);
    return frame[44] == (uint8_t)(crc >> 24) && frame[45] == (uint8_t)(crc >> 16) && frame[46] == (uint8_t)(crc >> 8) &&
           frame[47] == (uint8_t)crc;
}

inline const BRUN_PACKET_STEPS kPacketSteps = {BuildFrame, HeaderLength, VerifyCrc, 0};

// Registers the module, its slot filler and the test's frames; the device starts fresh.
inline void Register(Device* device) {
    g_device = device;
    g_framesBuilt = 0;
    g_loopbackPackets = 40;
    g_receiveDescriptors = 256;
    _KorRegisterModule(KOR_TREMIX_MODULE_ID, &kModule);
    BrunRegisterFamilySlotFiller(KOR_TREMIX_MODULE_ID, FillSlots);
    BrunSetPacketSteps(&kPacketSteps);
    _BrunResetQueueRotation();
}

inline void Unregister() {
    BrunSetPacketSteps(nullptr);
    BrunRegisterFamilySlotFiller(KOR_TREMIX_MODULE_ID, nullptr);
    _KorRegisterModule(KOR_TREMIX_MODULE_ID, nullptr);
    g_device = nullptr;
}

}  // namespace loopback_family
