#include "test_flash_rig_fixture.h"

#include <string>

#include "kor_os.h"

namespace flashrig {
namespace {

FlashRig* g_rig = nullptr;
hostsim::SerialNorPins* g_pins = nullptr;

KOR_STATUS _RigRead32(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t* value) {
    *value = offset == kPinRegister && g_pins != nullptr ? g_pins->read() : 0;
    return KOR_SUCCESS;
}

KOR_STATUS _RigWrite32(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t value) {
    if (offset == kPinRegister && g_pins != nullptr) {
        g_pins->write(value);
    }
    return KOR_SUCCESS;
}

int* g_pre = nullptr;
int* g_post = nullptr;
void _RigPreAccess(void*) { ++*g_pre; }
void _RigPostAccess(void*) { ++*g_post; }

uint8_t _RigCapacityCode(uint32_t size) {
    uint8_t code = 0;
    while (code < 31 && (1u << code) < size) {
        ++code;
    }
    return code;
}

}  // namespace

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
    ASSERT_NO_FATAL_FAILURE(StartOs(description));
    KOR_DEVICE_LOCATION location = {};
    ASSERT_EQ(_KorAllocateAdapter(location, &adapter_), KOR_SUCCESS);
    adapter_->ValidStamp = _KorGetAdapterStamp(adapter_);
    handle_ = adapter_;
    adapter_->Operations.ReadMacRegister32 = _RigRead32;
    adapter_->Operations.WriteMacRegister32 = _RigWrite32;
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
    g_rig = this;
    g_pre = &preAccess_;
    g_post = &postAccess_;
}

void FlashRig::TearDown() {
    g_pins = nullptr;
    g_rig = nullptr;
    pins_.reset();
    chip_.reset();
    store_.reset();
    if (adapter_ != nullptr) {
        _KorFreeAdapter(adapter_);
        adapter_ = nullptr;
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
