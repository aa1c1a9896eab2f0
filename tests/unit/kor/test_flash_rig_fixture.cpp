#include "test_flash_rig_fixture.h"

#include <string>

#include "host/active_host.h"
#include "host/host.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "model/function.h"

namespace flashrig {
namespace {

hostsim::SerialNorPins* g_pins = nullptr;
hostsim::FlswRegisters* g_flsw = nullptr;

KOR_STATUS _RigRead32(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t* value) {
    if (g_flsw != nullptr && g_flsw->owns(offset)) {
        *value = g_flsw->read(offset);
        return KOR_SUCCESS;
    }
    *value = offset == kPinRegister && g_pins != nullptr ? g_pins->read() : 0;
    return KOR_SUCCESS;
}

KOR_STATUS _RigWrite32(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t value) {
    if (g_flsw != nullptr && g_flsw->owns(offset)) {
        g_flsw->write(offset, value);
        return KOR_SUCCESS;
    }
    if (offset == kPinRegister && g_pins != nullptr) {
        g_pins->write(value);
    }
    return KOR_SUCCESS;
}

hostsim::ParallelFlashChip* g_parallel = nullptr;
RigOwnership g_ownership;
uint32_t g_parallelReadUs = 0;

KOR_STATUS _RigReadFlash8(KOR_ADAPTER_HANDLE, uint32_t offset, uint8_t* value) {
    if (g_parallel == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    if (g_parallelReadUs != 0) {
        KorDelayMicroseconds(g_parallelReadUs);
    }
    *value = g_parallel->read(offset);
    return KOR_SUCCESS;
}

KOR_STATUS _RigWriteFlash8(KOR_ADAPTER_HANDLE, uint32_t offset, uint8_t value) {
    if (g_parallel == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    g_parallel->write(offset, value);
    return KOR_SUCCESS;
}

uint32_t g_reportedSize = 0;
KOR_STATUS _RigFlashSize(KOR_ADAPTER_HANDLE, uint32_t* size) {
    *size = g_reportedSize;
    return KOR_SUCCESS;
}

KOR_STATUS _RigAcquire(KOR_ADAPTER_HANDLE, uint32_t access) {
    g_ownership.taken.push_back(access);
    if (g_ownership.refuseFrom != 0 && g_ownership.taken.size() >= g_ownership.refuseFrom) {
        return g_ownership.refusal;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _RigRelease(KOR_ADAPTER_HANDLE) {
    ++g_ownership.released;
    return KOR_SUCCESS;
}

int* g_pre = nullptr;
int* g_post = nullptr;
KOR_STATUS _RigPreAccess(void*) {
    ++*g_pre;
    return KOR_SUCCESS;
}
void _RigPostAccess(void*) { ++*g_post; }

uint8_t _RigCapacityCode(uint32_t size) {
    uint8_t code = 0;
    while (code < 31 && (1u << code) < size) {
        ++code;
    }
    return code;
}

}  // namespace

RigOwnership& Ownership() { return g_ownership; }

uint64_t NowNs() { return KorGetTimeStamp() * 1000 / KorGetTimeStampsPerMicrosecond(); }

hostsim::SerialNorPart ChipFor(const KOR_FLASH_PART& part, uint32_t size) {
    hostsim::SerialNorPart chip;
    chip.jedec = std::array<uint8_t, 3>{(uint8_t)(part.JedecId >> 8), (uint8_t)part.JedecId, _RigCapacityCode(size)};
    if (part.WriteStrategy == KOR_FLASH_STRATEGY_WORD_AAI) {
        chip.wordProgramOpcode = part.ProgramOpcode;
        chip.statusWriteNeedsEnableWriteStatus = true;
    }
    if (part.SectorEraseOpcode != 0) {
        chip.erases.push_back({part.SectorEraseOpcode, part.SectorSize});
    }
    if (part.BlockEraseOpcode != 0) {
        chip.erases.push_back({part.BlockEraseOpcode, part.BlockSize});
    }
    if (part.ChipEraseOpcode != 0) {
        chip.erases.push_back({part.ChipEraseOpcode, 0});
    }
    chip.pageProgramNs = kPageProgramNs;
    chip.wordProgramNs = kWordProgramNs;
    chip.eraseNsPerKiB = kEraseNsPerKiB;
    return chip;
}

std::vector<uint8_t> Pattern(uint32_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    for (uint32_t i = 0; i < length; i++) {
        bytes[i] = (uint8_t)(seed + i * 7 + (i >> 8));
    }
    return bytes;
}

void FlashRig::SetUp() {
    SimulatedHostTest::SetUp();
    nlohmann::json description = hostsim::Host::preset("default");
    description["settings"]["tool_driver"] = {
        {"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}};
    ASSERT_NO_FATAL_FAILURE(StartOs(description));
    KOR_DEVICE_LOCATION location = {};
    ASSERT_EQ(_KorAllocateAdapter(location, &adapter_), KOR_SUCCESS);
    adapter_->ValidStamp = _KorGetAdapterStamp(adapter_);
    handle_ = adapter_;
    adapter_->Operations.ReadMacRegister32 = _RigRead32;
    adapter_->Operations.WriteMacRegister32 = _RigWrite32;
    adapter_->Operations.ReadFlash8 = _RigReadFlash8;
    adapter_->Operations.WriteFlash8 = _RigWriteFlash8;
    g_ownership = {};
    KOR_FLASH_INFO& info = adapter_->FlashInfo;
    info.SpiControlRegister = kPinRegister;
    info.SpiDataRegister = kPinRegister;
    info.ClockMask = kClock;
    info.ChipSelectMask = kChipSelect;
    info.DataOutMask = kDataOut;
    info.DataInMask = kDataIn;
    info.DataInShift = 3;
    info.PreAccess = _RigPreAccess;
    info.PostAccess = _RigPostAccess;
    g_pre = &preAccess_;
    g_post = &postAccess_;
}

void FlashRig::TearDown() {
    g_pins = nullptr;
    g_flsw = nullptr;
    flsw_.reset();
    g_parallel = nullptr;
    g_parallelReadUs = 0;
    parallel_.reset();
    parallelStore_.reset();
    if (adapter_ != nullptr && osAdapter_) {
        adapter_->FlashInfo.MappedAddress = nullptr;
        if (mapped_ != nullptr) {
            KorUnmapAddress(mapped_, device_.Bars[0].Address, 0x10000);
        }
        if (adapter_->OsContext != nullptr) {
            _KorReleaseAdapterOs(adapter_);
        }
    }
    pins_.reset();
    chip_.reset();
    store_.reset();
    if (adapter_ != nullptr) {
        _KorFreeAdapter(adapter_);
        adapter_ = nullptr;
    }
    if (osAdapter_ && hostsim::activeHost() != nullptr) {
        host().updateSettings([](hostsim::HostSettings& s) { s.toolDriverReferences = 0; });
        _KorOsSpecExitZtDriver();
    }
    SimulatedHostTest::TearDown();
}

void FlashRig::FitSerialPart(uint16_t jedecId, uint32_t size) {
    uint16_t id = jedecId;
    const KOR_FLASH_PART* part = nullptr;
    ASSERT_TRUE(_KorLookupFlashPart(&id, &part)) << std::hex << jedecId;
    FitSerialPart(*part, size);
}

void FlashRig::FitSerialPart(const KOR_FLASH_PART& part, uint32_t size) {
    g_flsw = nullptr;
    flsw_.reset();
    g_pins = nullptr;
    pins_.reset();
    chip_.reset();
    store_.reset();
    store_ =
        std::make_unique<hostsim::FlashStore>(dir() + "/serial_chip" + std::to_string(storeSerial_++) + ".bin", size);
    chip_ = std::make_unique<hostsim::SerialNorChip>(*store_, ChipFor(part, size), [] { return NowNs(); });
    pins_ = std::make_unique<hostsim::SerialNorPins>(
        *chip_, hostsim::SerialNorPinMasks{kClock, kChipSelect, kDataOut, kDataIn, 0, 0});
    g_pins = pins_.get();
    // Release the chip as the bus idles.
    pins_->write(kChipSelect);
    ASSERT_EQ(_KorApplyFlashPart(adapter_, &part, size), KOR_SUCCESS);
    chip_->clearOpcodes();
}

void FlashRig::FitParallelPart(uint16_t id, hostsim::ParallelProgramming programming, uint32_t size) {
    g_parallel = nullptr;
    parallel_.reset();
    parallelStore_.reset();
    parallelStore_ =
        std::make_unique<hostsim::FlashStore>(dir() + "/parallel_chip" + std::to_string(storeSerial_++) + ".bin", size);
    hostsim::ParallelFlashPart part;
    part.maker = (uint8_t)(id >> 8);
    part.device = (uint8_t)id;
    part.programming = programming;
    part.pageSize = id == 0x1FBA ? 256 : id == 0x1FDC ? 64 : 128;
    parallel_ = std::make_unique<hostsim::ParallelFlashChip>(*parallelStore_, part, [] { return NowNs(); });
    g_parallel = parallel_.get();
    KOR_FLASH_INFO& info = adapter_->FlashInfo;
    info.FlashId = id;
    info.WindowSize = size;
    info.PartSize = size;
}

void FlashRig::SlowParallelReads(uint32_t microseconds) { g_parallelReadUs = microseconds; }

void FlashRig::MapWindow(uint32_t reportedSize) {
    ASSERT_EQ(KorInitializeZtDriverConnection(false), KOR_SUCCESS);
    _KorOsSpecSetZtDriverMode();
    osAdapter_ = true;
    KOR_DEVICE_LOCATION location = {};
    location.Bus = kWindowFunction.bus;
    ASSERT_EQ(_KorInitializeAdapterOs(location, &device_, adapter_, 0), KOR_SUCCESS);
    uint32_t length = 0x10000;
    ASSERT_EQ(KorMmapAddress(&mapped_, device_.Bars[0].Address, &length), KOR_SUCCESS);
    ASSERT_NE(mapped_, nullptr);
    adapter_->RegisterBase = (uintptr_t)mapped_;
    adapter_->FlashInfo.MappedAddress = static_cast<uint8_t*>(mapped_) + kWindowRegister;
    WatchOwnership(reportedSize);
}

void FlashRig::WatchOwnership(uint32_t reportedSize) {
    adapter_->FlashInfo.WindowSize = reportedSize;
    g_reportedSize = reportedSize;
    adapter_->Operations.GetFlashSize = _RigFlashSize;
    adapter_->Operations.AcquireFlashOwnership = _RigAcquire;
    adapter_->Operations.ReleaseFlashOwnership = _RigRelease;
}

void FlashRig::FitFlsw() {
    ASSERT_NE(chip_, nullptr);
    flsw_ = std::make_unique<hostsim::FlswRegisters>(*chip_,
                                                     hostsim::FlswOffsets{kFlswControl, kFlswData, kFlswBurstCount});
    g_flsw = flsw_.get();
    adapter_->FlashInfo.FlswControlRegister = kFlswControl;
    adapter_->FlashInfo.FlswDataRegister = kFlswData;
    adapter_->FlashInfo.FlswBurstCountRegister = kFlswBurstCount;
    WatchOwnership(store_->size());
}

void FlashRig::FillWindow(uint32_t offset, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(offset % 4, 0u);
    hostsim::Function* function = host().function(kWindowFunction);
    for (uint32_t i = 0; i < bytes.size(); i += 4) {
        uint32_t value = 0;
        for (uint32_t b = 0; b < 4 && i + b < bytes.size(); b++) {
            value |= (uint32_t)bytes[i + b] << (8 * b);
        }
        ASSERT_TRUE(function->writeRegister(kWindowRegister + offset + i, value));
    }
}

std::vector<uint8_t> FlashRig::WindowBytes(uint32_t offset, uint32_t length) {
    std::vector<uint8_t> bytes(length);
    hostsim::Function* function = host().function(kWindowFunction);
    for (uint32_t i = 0; i < length; i++) {
        const uint32_t at = kWindowRegister + offset + i;
        uint32_t value = 0;
        EXPECT_TRUE(function->readRegister(at & ~3u, &value));
        bytes[i] = (uint8_t)(value >> (8 * (at % 4)));
    }
    return bytes;
}

void FlashRig::ReroutePins() {
    g_pins = pins_.get();
    pins_->write(kChipSelect);
}

std::vector<uint8_t> FlashRig::ChipBytes(uint32_t offset, uint32_t length) {
    std::vector<uint8_t> bytes(length);
    EXPECT_TRUE(store_->read(offset, bytes.data(), length));
    return bytes;
}

void FlashRig::FillChip(uint32_t offset, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(store_->replace(offset, bytes.data(), (uint32_t)bytes.size()));
}

std::vector<uint8_t> FlashRig::TakeOpcodes() {
    std::vector<uint8_t> seen = chip_->opcodes();
    chip_->clearOpcodes();
    return seen;
}

}  // namespace flashrig
