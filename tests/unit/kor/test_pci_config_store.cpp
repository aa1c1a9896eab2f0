// The configuration-space store, the restore list and the serial number, over the extended
// configuration windows of a physical-memory image (ACPI tables that give the MCFG base, and a
// 4 KB window per function). A "power cycle" clears a window's BARs and command register as a
// slot's power-on would, so that a restore is visible. The OS layer runs on a simulated host
// for its virtual clock (the restore list waits a second after each function).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "host_fixture.h"
#include "kor_firmware_tables.h"
#include "kor_pci.h"
#include "kor_pci_config_store.h"

namespace {

struct StoreMemory {
    std::map<uint64_t, std::vector<uint8_t>> regions;
    uint8_t* at(uint64_t physical, uint32_t length) {
        for (auto& [base, bytes] : regions) {
            if (physical >= base && physical + length <= base + bytes.size()) {
                return bytes.data() + (physical - base);
            }
        }
        return nullptr;
    }
};
StoreMemory* g_storeMemory = nullptr;

KOR_STATUS StoreMap(void** mapped, uint64_t physical, uint32_t* length) {
    uint8_t* p = g_storeMemory->at(physical, *length);
    if (p == nullptr) {
        return 0xC86A8022;
    }
    *mapped = p;
    return KOR_SUCCESS;
}
KOR_STATUS StoreUnmap(void*, uint64_t, uint32_t) { return KOR_SUCCESS; }
bool StoreCopy(void* d, const void* s, uint32_t n) { return memcpy(d, s, n) != nullptr; }
const KOR_PHYSICAL_MEMORY_ACCESS kStoreAccess = {StoreMap, StoreUnmap, StoreCopy, StoreCopy};

constexpr uint64_t kStoreBase = 0xB0000000;

class ConfigStore : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartOs(hostsim::Host::preset("default")));
        memory_.regions[0xE0000] = std::vector<uint8_t>(0x20000, 0);
        memory_.regions[0x7000000] = std::vector<uint8_t>(0x2000, 0);
        Put(0xE0040, "RSD PTR ", 8);
        Put32(0xE0040 + 16, 0x7000000);
        Put(0x7000000, "RSDT", 4);
        Put32(0x7000004, 40);
        Put32(0x7000000 + 36, 0x7001000);
        Put(0x7001000, "MCFG", 4);
        const uint64_t base = kStoreBase;
        Put(0x7001000 + 44, &base, 8);
        g_storeMemory = &memory_;
        _KorSetPhysicalMemoryAccess(&kStoreAccess);
        _KorResetPciExpressBase();
        _KorClearConfigStore();
    }
    void TearDown() override {
        _KorClearConfigStore();
        _KorSetPhysicalMemoryAccess(nullptr);
        _KorResetPciExpressBase();
        g_storeMemory = nullptr;
        SimulatedHostTest::TearDown();
    }
    void Put(uint64_t physical, const void* data, uint32_t length) {
        memcpy(memory_.at(physical, length), data, length);
    }
    void Put32(uint64_t physical, uint32_t value) { Put(physical, &value, 4); }
    static KOR_DEVICE_LOCATION At(uint8_t bus, uint8_t device, uint8_t function) {
        KOR_DEVICE_LOCATION l{};
        l.Bus = bus;
        l.DeviceFunction = KorMakeDeviceFunction(device, function);
        return l;
    }
    static uint64_t Window(const KOR_DEVICE_LOCATION& l) {
        return kStoreBase | ((uint64_t)l.Bus << 20) | ((uint64_t)KorLocationDevice(l) << 15) |
               ((uint64_t)KorLocationFunction(l) << 12);
    }
    // A function's window: ids, command, BAR0, header type, a serial-number capability at 0x140.
    uint8_t* AddFunction(const KOR_DEVICE_LOCATION& l, bool multiFunction, uint64_t serial = 0) {
        std::vector<uint8_t>& w = memory_.regions[Window(l)] = std::vector<uint8_t>(4096, 0);
        const uint32_t ids = 0x15728086u ^ (uint32_t)(l.DeviceFunction << 16);
        memcpy(&w[0], &ids, 4);
        w[4] = 0x06;
        const uint32_t bar = 0xF0000000u | (uint32_t)l.DeviceFunction << 12;
        memcpy(&w[0x10], &bar, 4);
        w[0x0E] = multiFunction ? 0x80 : 0x00;
        const uint32_t aer = 0x14010001;  // AER at 0x100, next 0x140
        memcpy(&w[0x100], &aer, 4);
        const uint32_t dsn = 0x00010003;
        memcpy(&w[0x140], &dsn, 4);
        memcpy(&w[0x144], &serial, 8);
        return w.data();
    }
    // What a slot's power-on leaves: BARs and command cleared.
    void PowerCycle(const KOR_DEVICE_LOCATION& l) {
        uint8_t* w = memory_.at(Window(l), 4096);
        memset(&w[4], 0, 2);
        memset(&w[0x10], 0, 24);
    }
    std::vector<uint8_t> WindowBytes(const KOR_DEVICE_LOCATION& l) {
        uint8_t* w = memory_.at(Window(l), 4096);
        return std::vector<uint8_t>(w, w + 4096);
    }
    StoreMemory memory_;
};

TEST_F(ConfigStore, StoreAndRestoreAroundAPowerCycle) {
    const KOR_DEVICE_LOCATION l = At(3, 0, 0);
    AddFunction(l, false);
    const std::vector<uint8_t> before = WindowBytes(l);
    ASSERT_EQ(_KorStoreConfigSpace(l), KOR_SUCCESS);
    PowerCycle(l);
    EXPECT_NE(WindowBytes(l), before);
    ASSERT_EQ(_KorRestoreConfigSpace(l), KOR_SUCCESS);
    EXPECT_EQ(WindowBytes(l), before);

    // Storing again reuses the function's entry.
    uint8_t isNew = 9;
    EXPECT_EQ(KorFindStorageForConfigSpace(l, &isNew), 0);
    EXPECT_EQ(isNew, 0);
    EXPECT_EQ(KorFindStorageForConfigSpace(At(3, 0, 1), &isNew), 1);
    EXPECT_EQ(isNew, 1);
    EXPECT_EQ(_KorRestoreConfigSpace(At(4, 0, 0)), KOR_INVALID_ADAPTER_HANDLE);
}

TEST_F(ConfigStore, AMultiFunctionDeviceIsStoredAndRestoredWhole) {
    const KOR_DEVICE_LOCATION f0 = At(5, 0, 0);
    const KOR_DEVICE_LOCATION f1 = At(5, 0, 1);
    const KOR_DEVICE_LOCATION f3 = At(5, 0, 3);
    AddFunction(f0, true);
    AddFunction(f1, true);
    AddFunction(f3, true);
    const std::vector<uint8_t> b0 = WindowBytes(f0), b1 = WindowBytes(f1), b3 = WindowBytes(f3);
    ASSERT_EQ(_KorStoreConfigSpace(f1), KOR_SUCCESS);
    uint8_t isNew = 0;
    EXPECT_EQ(KorFindStorageForConfigSpace(At(5, 0, 2), &isNew), 3);  // three entries taken
    EXPECT_EQ(isNew, 1);
    for (const auto& l : {f0, f1, f3}) {
        PowerCycle(l);
    }
    ASSERT_EQ(_KorRestoreConfigSpace(f3), KOR_SUCCESS);
    EXPECT_EQ(WindowBytes(f0), b0);
    EXPECT_EQ(WindowBytes(f1), b1);
    EXPECT_EQ(WindowBytes(f3), b3);
}

TEST_F(ConfigStore, AFullStoreAndAFullRestoreListTakeNoMore) {
    for (uint8_t bus = 0; bus < KOR_CONFIG_STORE_ENTRIES; bus++) {
        AddFunction(At((uint8_t)(bus + 0x10), 0, 0), false);
        ASSERT_EQ(_KorStoreConfigSpace(At((uint8_t)(bus + 0x10), 0, 0)), KOR_SUCCESS) << (int)bus;
        ASSERT_EQ(_KorRestoreListAppend(At((uint8_t)(bus + 0x10), 0, 0)), KOR_SUCCESS);
    }
    uint8_t isNew = 7;
    AddFunction(At(0x40, 0, 0), false);
    EXPECT_EQ(KorFindStorageForConfigSpace(At(0x40, 0, 0), &isNew), -1);
    EXPECT_EQ(_KorStoreConfigSpace(At(0x40, 0, 0)), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(KorFindStorageForConfigSpace(At(0x2F, 0, 0), &isNew), 31);  // a stored one is still found
    // A chain deeper than the list: the 33rd location is refused and the list keeps 32.
    EXPECT_EQ(_KorRestoreListAppend(At(0x40, 0, 0)), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(_KorRestoreListCount(), KOR_RESTORE_LIST_ENTRIES);

    // The list restores last stored first and empties; a location without an entry stops it.
    const std::vector<uint8_t> last = WindowBytes(At(0x2F, 0, 0));
    PowerCycle(At(0x2F, 0, 0));
    _KorRestoreListClear();
    ASSERT_EQ(_KorRestoreListAppend(At(0x41, 0, 0)), KOR_SUCCESS);  // never stored
    ASSERT_EQ(_KorRestoreListAppend(At(0x2F, 0, 0)), KOR_SUCCESS);
    EXPECT_EQ(_KorRestoreListRestore(), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_EQ(WindowBytes(At(0x2F, 0, 0)), last);
    EXPECT_EQ(_KorRestoreListCount(), 1u);
}

TEST_F(ConfigStore, SerialNumberFromTheExtendedCapability) {
    const KOR_DEVICE_LOCATION l = At(7, 2, 0);
    AddFunction(l, false, 0x0011223344556677ull);
    uint64_t serial = 0;
    ASSERT_EQ(KorGetPciExpressSerialNumber(l, &serial), KOR_SUCCESS);
    EXPECT_EQ(serial, 0x0011223344556677ull);

    // Without the capability (the chain ends after AER), or without a window.
    memory_.at(Window(l), 4096)[0x102] = 0x00;
    memory_.at(Window(l), 4096)[0x103] = 0x00;
    EXPECT_EQ(KorGetPciExpressSerialNumber(l, &serial), KOR_PCI_CAPABILITY_NOT_FOUND);
    EXPECT_NE(KorGetPciExpressSerialNumber(At(8, 0, 0), &serial), KOR_SUCCESS);
    EXPECT_EQ(KorGetPciExpressSerialNumber(l, nullptr), KOR_INVALID_PARAMETER);
}

}  // namespace
