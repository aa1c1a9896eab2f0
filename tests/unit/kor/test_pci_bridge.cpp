// The bridges above an adapter on a simulated host whose description holds PCI Express
// bridges: functions of a bridge family this test registers, with a type-1 header, the bridge
// class, a secondary bus and their own max-payload field. The program runs in tool-driver mode,
// which reaches the configuration space of every function.
#include <map>
#include <string>
#include <vector>

#include <cstring>

#include "kor_firmware_tables.h"
#include "kor_hot_plug.h"
#include "kor_os.h"
#include "kor_pci_bridge.h"
#include "kor_pci_config_store.h"
#include "model/device_model.h"
#include "model/function.h"
#include "test_pci_fixture.h"

namespace {

constexpr uint16_t kBridgeVendor = 0xF1F1;  // a placeholder vendor for the host's bridges

// Bridge functions by location: secondary bus, max-payload field, and whether they carry the
// PCI Express capability.
struct BridgeShape {
    // A bridge's place in a chain comes from two values: the bus in its map key, where it sits,
    // and Secondary, the bus below it. A function on bus N is below the bridge whose Secondary is
    // N.
    uint8_t Secondary;
    // Raw three-bit field, not a byte count: 0 stands for 128 bytes, 1 for 256, 2 for 512.
    uint8_t MaxPayload;
    bool Express;
    uint32_t SlotCapabilities = 0;
    uint16_t SlotStatus = 0;
};
// Shared between Bridge(), which fills it, and the family hook, which reads it while a function's
// configuration space is set up. It outlives a single test, so SetUp empties it.
std::map<std::string, BridgeShape> g_bridgeShapes;

void RegisterBridgeFamily() {
    hostsim::FamilyHooks hooks;
    hooks.adjustConfigSpace = [](const hostsim::FunctionDescription& d, std::vector<uint8_t>& c) {
        // at() throws for a location that has no shape, so a function of the "bridge" family must
        // be described through Bridge() and not by hand-written JSON.
        const BridgeShape& s = g_bridgeShapes.at(d.location.text());
        c[0x09] = 0x00;
        c[0x0A] = 0x04;
        c[0x0B] = 0x06;  // PCI-to-PCI bridge
        c[0x0E] = 0x01;  // type-1 header, one function
        // Primary, secondary and subordinate bus. The subordinate bus equals the secondary one, so
        // the range covers a single bus even when another bridge sits below. A chain therefore has
        // to be followed step by step through secondary buses.
        c[0x18] = d.location.bus;
        c[0x19] = s.Secondary;
        c[0x1A] = s.Secondary;
        // Device control is at offset 8 of the PCI Express capability at 0xA0, and max payload is
        // its bits 5 to 7. The old bits are masked out first: a field of 2 puts 0x40 there and
        // leaves the other five bits of the byte alone.
        c[0xA8] = (uint8_t)((c[0xA8] & ~0xE0) | (s.MaxPayload << 5));
        // Offsets 20, 24 and 26 of the capability are slot capabilities, slot control and slot
        // status. They are written even for a bridge without a slot, whose capabilities and status
        // are then zero.
        memcpy(&c[0xA0 + 20], &s.SlotCapabilities, 4);
        const uint16_t control = 0x0020;  // hot-plug interrupt enabled
        memcpy(&c[0xA0 + 24], &control, 2);
        memcpy(&c[0xA0 + 26], &s.SlotStatus, 2);
        if (!s.Express) {
            c[0x71] = 0x00;  // the capability list ends before the PCI Express capability
        }
    };
    hostsim::registerFamilyHooks("bridge", hooks);
}

nlohmann::json Bridge(const std::string& location, BridgeShape shape) {
    // Assignment replaces an earlier shape at the same location, so a loop can rebuild the same
    // bridge with other values.
    g_bridgeShapes[location] = shape;
    return {{"location", location},
            {"family", "bridge"},
            {"vendor_id", "0xF1F1"},
            {"device_id", "0x0001"},
            {"in_proc", true}};
}

// The program in tool-driver mode, which reaches every function's configuration space.
class PciBridges : public pcitest::DriverlessHost {
protected:
    void SetUp() override {
        DriverlessHost::SetUp();
        // The shapes go before the family is registered, so nothing from an earlier test can reach
        // a new host.
        g_bridgeShapes.clear();
        RegisterBridgeFamily();
    }
    void TearDown() override {
        // The tool driver is closed while the simulated host is still there, because
        // StopToolDriver changes that host's settings. The base class then clears the OS state.
        StopToolDriver();
        DriverlessHost::TearDown();
    }
    // Hides DriverlessHost::Start and adds the tool driver to the host's settings. It may run
    // several times in a test, hence the stop at its top. A failed ASSERT only returns from this
    // helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to end the test as well.
    void Start(const nlohmann::json& functions) {
        StopToolDriver();
        MakeHost(
            {{"settings",
              {{"loaded_drivers", {"selkn"}},
               {"tool_driver", {{"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}}}}},
             {"functions", functions}});
        _KorOsSpecClearState();
        ASSERT_EQ(KorInitializeOsEx(pcitest::kDriverlessFlags), KOR_SUCCESS);
        ASSERT_EQ(KorInitializeZtDriverConnection(false), KOR_SUCCESS);
        _KorOsSpecSetZtDriverMode();
        // Set last, after both initializations succeeded, so StopToolDriver does not try to close
        // a connection that was not opened.
        toolDriver_ = true;
    }
    void StopToolDriver() {
        // The flag makes a second call do nothing, which matters because tests, Start and TearDown
        // all call this. The host is checked too, since the settings can only be changed on an
        // active one.
        if (toolDriver_ && hostsim::activeHost() != nullptr) {
            host().updateSettings([](hostsim::HostSettings& s) { s.toolDriverReferences = 0; });
            _KorOsSpecExitZtDriver();
        }
        toolDriver_ = false;
    }
    bool toolDriver_ = false;
    static KOR_DEVICE_LOCATION At(uint8_t bus, uint8_t device, uint8_t fn) {
        KOR_DEVICE_LOCATION l{};
        l.Bus = bus;
        l.DeviceFunction = KorMakeDeviceFunction(device, fn);
        return l;
    }
    uint16_t DeviceControl(const char* location) {
        uint16_t value = 0;
        // A failed read is reported but does not stop the test; the caller then gets 0.
        EXPECT_TRUE(function(location).readConfig(0xA8, &value, 2));
        return value;
    }
};

TEST_F(PciBridges, TheSlotsBridgeAndTheUpstreamBridgeAreFoundByTheirSecondaryBus) {
    ASSERT_NO_FATAL_FAILURE(
        Start({Bridge("0000:00:02.0", {0x5f, 0, true}), Bridge("0000:00:03.0", {0x5e, 1, false}),
               Bridge("0000:00:04.0", {0x5e, 1, true}), pcitest::Function("0000:5e:00.0", "0x1572")}));
    // 0xEE is neither expected result, so the checks for bus 0 and device 3 prove that both
    // outputs were written.
    uint8_t bus = 0xEE;
    uint8_t deviceFunction = 0xEE;
    // The first type-1 function above bus 0x5e, with or without the capability.
    ASSERT_EQ(KorFindVirtualBridgeAssociatedWithTheSlot(At(0x5e, 0, 0), &bus, &deviceFunction), KOR_SUCCESS);
    EXPECT_EQ(bus, 0);
    EXPECT_EQ(deviceFunction, KorMakeDeviceFunction(3, 0));
    EXPECT_EQ(KorFindVirtualBridgeAssociatedWithTheSlot(At(0x60, 0, 0), &bus, &deviceFunction), KOR_NOT_A_PCI_SLOT);
    // The upstream bridge needs the capability.
    KOR_DEVICE_LOCATION bridge{};
    // The same query as above gives another bridge: 00:03.0 also leads to bus 0x5e but lacks the
    // capability, so the search passes it and takes 00:04.0. The two searches also report a
    // missing bridge with different codes.
    ASSERT_EQ(_KorFindUpstreamBridge(At(0x5e, 0, 0), &bridge), KOR_SUCCESS);
    EXPECT_EQ(bridge.DeviceFunction, KorMakeDeviceFunction(4, 0));
    EXPECT_EQ(_KorFindUpstreamBridge(At(0x60, 0, 0), &bridge), KOR_INVALID_PCI_SLOT);
}

TEST_F(PciBridges, MaxPayloadIsLoweredOnTheLargerSide) {
    struct Case {
        uint8_t Bridge;
        uint16_t NicAfter;     // max-payload field of the adapter after the alignment
        uint16_t BridgeAfter;  // and of the bridge
    };
    // The adapter's field is 1 (256 bytes).
    for (const Case c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{2, 1, 1}}) {
        ASSERT_NO_FATAL_FAILURE(
            Start({Bridge("0000:00:04.0", {0x5e, c.Bridge, true}), pcitest::Function("0000:5e:00.0", "0x1572")}));
        ASSERT_EQ(KorAlignMaxPayloadSize(At(0x5e, 0, 0)), KOR_SUCCESS) << (int)c.Bridge;
        // Shifting by 5 and masking with 7 isolates the field: the adapter's initial 0x2930 gives
        // 0x149, and its low three bits are 1.
        EXPECT_EQ((DeviceControl("0000:5e:00.0") >> 5) & 7, c.NicAfter) << (int)c.Bridge;
        EXPECT_EQ((DeviceControl("0000:00:04.0") >> 5) & 7, c.BridgeAfter) << (int)c.Bridge;
        // The rest of the device control word stays.
        EXPECT_EQ(DeviceControl("0000:5e:00.0") & ~0xE0, 0x2930 & ~0xE0);
        // The next round builds a new host, so the tool driver and then the OS layer are closed
        // here instead of waiting for TearDown.
        StopToolDriver();
        KorExitOs();
    }
}

// A slot with everything the calls below ask for. Switching power needs the power controller bit
// and flashing needs the power indicator bit; without them the calls return KOR_NOT_IMPLEMENTED.
constexpr uint32_t kHotPlugSlot =
    KOR_SLOT_CAP_HOT_PLUG_CAPABLE | KOR_SLOT_CAP_POWER_CONTROLLER | KOR_SLOT_CAP_POWER_INDICATOR;

TEST_F(PciBridges, CardPresenceAndThePowerIndicator) {
    ASSERT_NO_FATAL_FAILURE(
        Start({Bridge("0000:00:04.0", {0x5e, 1, true, kHotPlugSlot, KOR_SLOT_STATUS_PRESENCE}),
               Bridge("0000:00:05.0", {0x5f, 1, true, 0, 0}), pcitest::Function("0000:5e:00.0", "0x1572")}));
    const KOR_DEVICE_LOCATION nic = At(0x5e, 0, 0);
    EXPECT_TRUE(KorIsCardPresent(&nic));
    const KOR_DEVICE_LOCATION empty = At(0x5f, 0, 0);
    EXPECT_FALSE(KorIsCardPresent(&empty));
    // A null location counts as no card instead of failing.
    EXPECT_FALSE(KorIsCardPresent(nullptr));

    // The stamps are divided by 1,000,000 to get milliseconds, so the blinking has to last at
    // least ten seconds on the host's clock.
    const uint64_t before = KorGetTimeStamp();
    ASSERT_EQ(KorFlashSlotLeds(nic), KOR_SUCCESS);
    EXPECT_GE((KorGetTimeStamp() - before) / 1000000, 10000u);
    uint16_t control = 0;
    // The indicator belongs to the slot, so its state is read from the bridge's slot control word
    // at 0xB8 and not from the adapter. After blinking it must be left off.
    ASSERT_TRUE(function("0000:00:04.0").readConfig(0xA0 + 24, &control, 2));
    EXPECT_EQ(control & KOR_SLOT_CONTROL_INDICATOR_MASK, KOR_SLOT_CONTROL_INDICATOR_OFF);
    EXPECT_EQ(KorFlashSlotLeds(empty), KOR_NOT_IMPLEMENTED);  // no power indicator
}

TEST_F(PciBridges, PowerGoesOffAndOnAtTheFirstHotPlugSlotUpTheChain) {
    // The adapter's own bridge has no hot-plug slot; the one above it has.
    ASSERT_NO_FATAL_FAILURE(Start({Bridge("0000:00:04.0", {0x10, 1, true, kHotPlugSlot, KOR_SLOT_STATUS_PRESENCE}),
                                   Bridge("0000:10:00.0", {0x5e, 1, true, 0, 0}),
                                   Bridge("0000:00:06.0", {0x30, 1, true, KOR_SLOT_CAP_HOT_PLUG_CAPABLE, 0}),
                                   pcitest::Function("0000:5e:00.0", "0x1572")}));
    KOR_DEVICE_LOCATION found{};
    ASSERT_TRUE(KorIsHotplugCapable(At(0x5e, 0, 0), &found));
    // The location returned is on bus 0x10, directly below the hot-plug slot. It is neither the
    // slot's bridge, which is on bus 0, nor the adapter that was asked about.
    EXPECT_EQ(found.Bus, 0x10);

    ASSERT_EQ(KorPowerOffSlot(At(0x5e, 0, 0), false), KOR_SUCCESS);
    uint16_t control = 0;
    ASSERT_TRUE(function("0000:00:04.0").readConfig(0xA0 + 24, &control, 2));
    EXPECT_NE(control & KOR_SLOT_CONTROL_POWER_OFF, 0);
    // The family hook starts slot control with the hot-plug interrupt enabled, so a clear bit here
    // shows that the power-off turned it off.
    EXPECT_EQ(control & KOR_SLOT_CONTROL_HOT_PLUG_INTERRUPT, 0);
    ASSERT_EQ(KorPowerOnSlot(At(0x5e, 0, 0), false), KOR_SUCCESS);
    ASSERT_TRUE(function("0000:00:04.0").readConfig(0xA0 + 24, &control, 2));
    EXPECT_EQ(control & KOR_SLOT_CONTROL_POWER_OFF, 0);

    // A hot-plug slot without a power controller cannot be switched.
    EXPECT_EQ(KorPowerOffSlot(At(0x30, 0, 0), false), KOR_NOT_IMPLEMENTED);
    // No bridge at all above the location.
    EXPECT_EQ(KorPowerOffSlot(At(0x70, 0, 0), false), KOR_INVALID_PCI_SLOT);
}

TEST_F(PciBridges, ABridgeChainThatLoopsEndsAtTheChainLimit) {
    // A malformed bridge whose secondary bus is its own bus.
    ASSERT_NO_FATAL_FAILURE(
        Start({Bridge("0000:20:00.0", {0x20, 1, true, 0, 0}), pcitest::Function("0000:5e:00.0", "0x1572")}));
    KOR_DEVICE_LOCATION bridge{};
    uint8_t set[KOR_PCIE_REGISTER_SET_SIZE] = {};
    uint32_t offset = 0;
    // Starting at 20:01.0, the search finds 20:00.0, whose own bus is again 0x20, so the next step
    // finds the same bridge. Only a limit on the steps ends this walk, and it ends as if no slot
    // existed.
    EXPECT_EQ(_KorFindHotplugBridge(At(0x20, 1, 0), &bridge, set, &offset, false), KOR_INVALID_PCI_SLOT);
    EXPECT_FALSE(KorIsHotplugCapable(At(0x20, 1, 0), &bridge));
}

// The extended configuration windows the store reads and writes, as physical memory: ACPI
// tables that give the MCFG base and one 4 KB window per function, filled from the host's
// configuration space of that function.
struct WindowMemory {
    std::map<uint64_t, std::vector<uint8_t>> regions;
    // Returns a pointer only if the whole range lies in one region. In the region of 0x20000 bytes
    // at 0xE0000, eight bytes at 0xFFFFC would end at 0x100004, past its end, and give nullptr.
    uint8_t* at(uint64_t physical, uint32_t length) {
        for (auto& [base, bytes] : regions) {
            if (physical >= base && physical + length <= base + bytes.size()) {
                return bytes.data() + (physical - base);
            }
        }
        return nullptr;
    }
};
// The access callbacks have no context argument, so they find their memory here. It is not owned
// and must be set before the first mapping and reset before the object goes away.
WindowMemory* g_windows = nullptr;
KOR_STATUS WindowMap(void** mapped, uint64_t physical, uint32_t* length) {
    uint8_t* p = g_windows->at(physical, *length);
    if (p == nullptr) {
        return 0xC86A8022;
    }
    *mapped = p;
    return KOR_SUCCESS;
}
// There is nothing to undo: a mapping is a plain pointer into a vector that WindowMemory owns.
KOR_STATUS WindowUnmap(void*, uint64_t, uint32_t) { return KOR_SUCCESS; }
bool WindowCopy(void* d, const void* s, uint32_t n) { return memcpy(d, s, n) != nullptr; }
const KOR_PHYSICAL_MEMORY_ACCESS kWindowAccess = {WindowMap, WindowUnmap, WindowCopy, WindowCopy};
// The low 28 bits are zero, so bus, device and offset can be joined to the base with OR. Bus 0x5e,
// device 0 gives 0xB5E00000.
constexpr uint64_t kWindowBase = 0xB0000000;

TEST_F(PciBridges, PowerOffStoresEachFunctionPassedAndPowerOnRestoresThemLastFirst) {
    ASSERT_NO_FATAL_FAILURE(
        Start({Bridge("0000:00:04.0", {0x10, 1, true, kHotPlugSlot, KOR_SLOT_STATUS_PRESENCE}),
               Bridge("0000:10:00.0", {0x5e, 1, true, 0, 0}), pcitest::Function("0000:5e:00.0", "0x1572")}));
    WindowMemory memory;
    memory.regions[0xE0000] = std::vector<uint8_t>(0x20000, 0);
    memory.regions[0x7000000] = std::vector<uint8_t>(0x2000, 0);
    auto put = [&](uint64_t at, const void* data, uint32_t n) { memcpy(memory.at(at, n), data, n); };
    // A length of 40 is the 36-byte table header plus one 4-byte entry. That entry, at offset 36,
    // points to the MCFG table, whose first base address is at offset 44.
    const uint32_t rsdt = 0x7000000, mcfg = 0x7001000, length = 40;
    put(0xE0040, "RSD PTR ", 8);
    put(0xE0040 + 16, &rsdt, 4);
    put(rsdt, "RSDT", 4);
    put(rsdt + 4, &length, 4);
    put(rsdt + 36, &mcfg, 4);
    put(mcfg, "MCFG", 4);
    put(mcfg + 44, &kWindowBase, 8);
    // Copies the 256 bytes of the function's present configuration space into a zeroed 4 KB
    // window. It is a snapshot, so later changes on the host do not show in it. The returned
    // pointer stays valid when more windows are added, because a std::map does not move its
    // elements.
    auto window = [&](const char* location, uint8_t bus, uint8_t device) {
        std::vector<uint8_t>& w = memory.regions[kWindowBase | (uint64_t)bus << 20 | (uint64_t)device << 15];
        w.assign(4096, 0);
        EXPECT_TRUE(function(location).readConfig(0, w.data(), 256));
        return &w;
    };
    std::vector<uint8_t>* nic = window("0000:5e:00.0", 0x5e, 0);
    std::vector<uint8_t>* middle = window("0000:10:00.0", 0x10, 0);
    g_windows = &memory;
    _KorSetPhysicalMemoryAccess(&kWindowAccess);
    _KorClearConfigStore();
    // Copies by value, taken before the power-off, to compare the restored windows with.
    const std::vector<uint8_t> nicBefore = *nic;
    const std::vector<uint8_t> middleBefore = *middle;

    ASSERT_EQ(KorPowerOffSlot(At(0x5e, 0, 0), true), KOR_SUCCESS);
    EXPECT_EQ(_KorRestoreListCount(), 2u);  // the adapter and the bridge between it and the slot
    // The slot's power-on clears what the functions were given.
    memset(nic->data() + 4, 0, 2);
    // All six BARs of the adapter, 0x10 to 0x27. On the bridge only the command register is
    // cleared, since a type-1 header keeps its bus numbers from 0x18 on.
    memset(nic->data() + 0x10, 0, 24);
    memset(middle->data() + 4, 0, 2);
    ASSERT_EQ(KorPowerOnSlot(At(0x5e, 0, 0), true), KOR_SUCCESS);
    EXPECT_EQ(*nic, nicBefore);
    EXPECT_EQ(*middle, middleBefore);
    EXPECT_EQ(_KorRestoreListCount(), 0u);

    // The store is emptied and the access table removed before the pointer is reset, because the
    // callbacks would use g_windows and the memory is local to this test.
    _KorClearConfigStore();
    _KorSetPhysicalMemoryAccess(nullptr);
    g_windows = nullptr;
}

// The extended configuration space as the platform maps it onto the host's functions: the ACPI
// tables in memory (WindowMemory) and, from the MCFG base, each function's 4 KB window reaching
// its live configuration space, so that what the host's slots do is what the program sees.
constexpr uint64_t kLiveWindows = 0xB0000000;
// 4 KB for each of 8 functions on 32 devices makes 1 MB a bus, and 256 buses make 256 MB:
// 0xB0000000 up to 0xBFFFFFFF.
constexpr uint64_t kLiveWindowsSize = 256ull << 20;
bool InLiveWindows(const void* mapped) {
    const uint64_t at = (uint64_t)(uintptr_t)mapped;
    return at >= kLiveWindows && at < kLiveWindows + kLiveWindowsSize;
}
KOR_STATUS LiveMap(void** mapped, uint64_t physical, uint32_t* length) {
    // Inside the windows the physical address itself serves as the handle, and mapping succeeds
    // even where no function exists. Other addresses, such as the ACPI tables, become real
    // pointers through WindowMap.
    if (physical >= kLiveWindows && physical < kLiveWindows + kLiveWindowsSize) {
        *mapped = reinterpret_cast<void*>((uintptr_t)physical);  // never dereferenced: the copies translate it
        return KOR_SUCCESS;
    }
    return WindowMap(mapped, physical, length);
}
// The function and configuration offset a window address names (nullptr: no function there).
hostsim::Function* LiveFunction(const void* mapped, uint32_t* offset) {
    // Splits the address as the windows are laid out: 0xB5E00010 leaves 0x05E00010, which is bus
    // 0x5e, device 0, function 0, offset 0x10, its first BAR.
    const uint64_t at = (uint64_t)(uintptr_t)mapped - kLiveWindows;
    hostsim::PciLocation location;
    location.bus = (uint8_t)(at >> 20);
    location.device = (uint8_t)((at >> 15) & 0x1F);
    location.function = (uint8_t)((at >> 12) & 0x7);
    *offset = (uint32_t)(at & 0xFFF);
    return hostsim::activeHost()->function(location);
}
bool LiveCopyFrom(void* destination, const void* mapped, uint32_t count) {
    if (!InLiveWindows(mapped)) {
        memcpy(destination, mapped, count);
        return true;
    }
    uint32_t offset = 0;
    hostsim::Function* f = LiveFunction(mapped, &offset);
    // A read that no function answers gives all ones and still counts as a successful copy, as on
    // a real bus. Callers must recognize a missing function by the value.
    if (f == nullptr || !f->readConfig(offset, destination, count)) {
        memset(destination, 0xFF, count);
    }
    return true;
}
bool LiveCopyTo(void* mapped, const void* source, uint32_t count) {
    if (!InLiveWindows(mapped)) {
        memcpy(mapped, source, count);
        return true;
    }
    uint32_t offset = 0;
    hostsim::Function* f = LiveFunction(mapped, &offset);
    // A write to a location without a function is dropped, and the copy still reports success.
    if (f != nullptr) {
        (void)f->writeConfig(offset, source, count);
    }
    return true;
}
const KOR_PHYSICAL_MEMORY_ACCESS kLiveAccess = {LiveMap, WindowUnmap, LiveCopyFrom, LiveCopyTo};

class PciSlotPower : public PciBridges {
protected:
    void Start(const nlohmann::json& bridgeFaults) {
        nlohmann::json slot = Bridge("0000:00:04.0", {0x5e, 1, true, kHotPlugSlot, KOR_SLOT_STATUS_PRESENCE});
        // The faults go into the bridge's description before the host is built from it.
        slot["faults"] = bridgeFaults;
        ASSERT_NO_FATAL_FAILURE(PciBridges::Start({slot, pcitest::Function("0000:5e:00.0", "0x1572")}));
        acpi_.regions[0xE0000] = std::vector<uint8_t>(0x20000, 0);
        acpi_.regions[0x7000000] = std::vector<uint8_t>(0x2000, 0);
        auto put = [&](uint64_t at, const void* data, uint32_t n) { memcpy(acpi_.at(at, n), data, n); };
        const uint32_t rsdt = 0x7000000, mcfg = 0x7001000, length = 40;
        put(0xE0040, "RSD PTR ", 8);
        put(0xE0040 + 16, &rsdt, 4);
        put(rsdt, "RSDT", 4);
        put(rsdt + 4, &length, 4);
        put(rsdt + 36, &mcfg, 4);
        put(mcfg, "MCFG", 4);
        put(mcfg + 44, &kLiveWindows, 8);
        // acpi_ is a member because the callbacks use it until TearDown, long after Start has
        // returned.
        g_windows = &acpi_;
        _KorSetPhysicalMemoryAccess(&kLiveAccess);
        _KorClearConfigStore();
    }
    void TearDown() override {
        _KorClearConfigStore();
        _KorSetPhysicalMemoryAccess(nullptr);
        g_windows = nullptr;
        PciBridges::TearDown();
    }
    // Looks the function up at each call, so no reference to a function of an earlier host is kept
    // when Start runs again.
    hostsim::Function& Nic() { return function("0000:5e:00.0"); }
    WindowMemory acpi_;
};

TEST_F(PciSlotPower, FunctionsBelowASlotVanishWithItsPowerAndComeBackAsAtPowerOnUntilRestored) {
    ASSERT_NO_FATAL_FAILURE(Start(nlohmann::json::object()));
    const KOR_DEVICE_LOCATION nic = At(0x5e, 0, 0);
    const uint32_t bar0 = Nic().readConfig32(0x10);
    const uint32_t command = Nic().readConfig32(0x04) & 0xFFFF;
    // Both values must be nonzero at the start, or the later checks that power-on cleared them
    // would prove nothing. The low four bits of the BAR hold its type and are left out.
    ASSERT_NE(bar0 & ~0xFu, 0u);
    ASSERT_NE(command, 0u);
    uint32_t value = 0;
    ASSERT_TRUE(Nic().readRegister(0, &value));

    ASSERT_EQ(KorPowerOffSlot(nic, true), KOR_SUCCESS);  // stores the adapter's configuration space
    EXPECT_EQ(Nic().readConfig32(0), 0xFFFFFFFFu);
    EXPECT_FALSE(Nic().readRegister(0, &value));
    uint32_t id = 0;
    // The read through the extended window succeeds although the function is gone; only the
    // all-ones value tells.
    EXPECT_EQ(KorReadPciExConfig32(nic, 0, &id), KOR_SUCCESS);
    EXPECT_EQ(id, 0xFFFFFFFFu);

    // Passing false leaves out the restore, so the power-on values can be seen. The copy stored at
    // power-off remains and is used by the explicit restore below.
    ASSERT_EQ(KorPowerOnSlot(nic, false), KOR_SUCCESS);
    EXPECT_EQ(Nic().readConfig32(0) & 0xFFFF, KOR_MAKER_VENDOR_ID);
    EXPECT_EQ(Nic().readConfig32(0x10), bar0 & 0xFu) << "the BAR keeps its type, not its address";
    EXPECT_EQ(Nic().readConfig32(0x04) & 0xFFFF, 0u);
    EXPECT_TRUE(Nic().readRegister(0, &value));

    ASSERT_EQ(_KorRestoreConfigSpace(nic), KOR_SUCCESS);
    EXPECT_EQ(Nic().readConfig32(0x10), bar0);
    EXPECT_EQ(Nic().readConfig32(0x04) & 0xFFFF, command);
}

TEST_F(PciSlotPower, SlotsThatCannotSwitchOrShowTheirPowerAreRefusedAndChangeNothing) {
    struct Case {
        const char* Knob;
        bool PowerOff;  // the call tried: power off, else the indicator
    };
    for (const Case c : {Case{"slot_power_stuck", true}, Case{"slot_no_power_controller", true},
                         Case{"slot_no_power_indicator", false}}) {
        ASSERT_NO_FATAL_FAILURE(Start({{c.Knob, 1}}));
        const KOR_DEVICE_LOCATION nic = At(0x5e, 0, 0);
        const uint64_t before = KorGetTimeStamp();
        // The three faults lead to the same status, also for the slot whose power is stuck. The
        // checks after it make sure that the power-off bit is clear and the adapter still answers.
        EXPECT_EQ(c.PowerOff ? KorPowerOffSlot(nic, false) : KorFlashSlotLeds(nic), KOR_NOT_IMPLEMENTED) << c.Knob;
        uint16_t control = 0;
        ASSERT_TRUE(function("0000:00:04.0").readConfig(0xA0 + 24, &control, 2));
        EXPECT_EQ(control & KOR_SLOT_CONTROL_POWER_OFF, 0) << c.Knob;
        EXPECT_EQ(Nic().readConfig32(0) & 0xFFFF, KOR_MAKER_VENDOR_ID) << c.Knob;
        if (!c.PowerOff) {
            // A completed blink takes at least 10000 ms, so a shorter time shows that the call was
            // refused before it began.
            EXPECT_LT((KorGetTimeStamp() - before) / 1000000, 10000u) << "no blinking";
        }
        StopToolDriver();
        KorExitOs();
    }
}

}  // namespace
