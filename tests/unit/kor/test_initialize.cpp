// Adapter initialisation, release, start, resets and event callbacks, with the test module
// on a simulated host.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kor_adapter.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_pci.h"
#include "host/host.h"
#include "seam/host_paths.h"
#include "test_module_fixture.h"

namespace {

using kortest::AdapterHost;
using kortest::testModule;

class Initialize : public AdapterHost {};

// Moves the test to a host whose tool driver is loaded, starts the OS layer driverless and then
// switches to the tool driver, as the update tool does when asked to use it. With `legacy`,
// the claimed function is served by a legacy driver's character device instead of a native
// base driver, so that a forced base-driver connection can be made while the tool driver
// lists the functions.
void SwitchToToolDriverOnNewHost(const std::string& dir, bool legacy = false) {
    KorExitOs();
    nlohmann::json d = hostsim::Host::preset("default");
    d["settings"]["tool_driver"] = {{"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.0"}};
    if (legacy) {
        for (auto& f : d["functions"]) {
            if (f.value("driver", "") == "selkn") {
                f.erase("driver");
                f["legacy_driver"] = "selk";
                f["in_proc"] = true;
            }
        }
    }
    hostsim::Host::create(dir, d);
    KorSeamSetHostRoot(dir.c_str());
    ASSERT_EQ(KorInitializeOsEx(0x01000001), KOR_SUCCESS);
    ASSERT_EQ(KorInitializeZtDriverConnection(false), KOR_SUCCESS);
    KorSelectDriverMode(true);
    ASSERT_FALSE(KorIsDriverlessMode());
}

TEST_F(Initialize, FillsTheRecordAndReleaseFreesEverything) {
    const int64_t before = kortest::Outstanding();
    KOR_ADAPTER_HANDLE h = nullptr;
    ASSERT_EQ(KorInitializeAdapter(Claimed(), nullptr, &h, 0x68001020), KOR_SUCCESS);
    ASSERT_TRUE(KorIsAdapterHandleValid(h));
    KorAdapter* a = _KorGetAdapterFromHandle(h);
    EXPECT_TRUE(KorIsAdapterHandleValidEx(a, __FILE__, __LINE__));
    EXPECT_EQ(KorGetMacType(h), kortest::kTestMacType);
    EXPECT_NE(KorGetAdapterInterface(h), nullptr);
    uint32_t flags = 0;
    ASSERT_EQ(KorGetInitFlags(h, &flags), KOR_SUCCESS);
    EXPECT_EQ(flags, 0x68001020u);
    EXPECT_EQ(testModule().LastFlags, 0x68001020u);  // a physical function keeps every bit
    KOR_VENDOR_INFORMATION info{};
    ASSERT_EQ(KorGetVendorInformation(h, &info), KOR_SUCCESS);
    EXPECT_EQ(info.VendorId, KOR_MAKER_VENDOR_ID);
    EXPECT_EQ(info.DeviceId, 0x1572);
    EXPECT_EQ(info.SubsystemId, 0x0001);
    EXPECT_EQ(info.Revision, 0x02);
    KOR_DEVICE_LOCATION location{};
    ASSERT_EQ(KorGetAdapterLocation(h, &location), KOR_SUCCESS);
    EXPECT_EQ(location.Bus, 0x5e);
    EXPECT_EQ(a->LinkSettings.Size, 36u);
    EXPECT_EQ(a->LinkSettings.Word2, 0xFFFFFFFFu);
    EXPECT_EQ(a->LinkSettings.Word4, 0xFFFFFFFFu);
    EXPECT_EQ(a->LinkSettings.Half5, 0xFFFF);
    EXPECT_EQ(a->LinkSettings.Word1, 0u);
    EXPECT_NE(a->OsContext, nullptr);
    EXPECT_EQ(a->ConnectionKind, 1u);  // driverless: through the base driver

    EXPECT_EQ(KorReleaseAdapter(h), KOR_SUCCESS);
    EXPECT_EQ(testModule().ReleaseCalls, 1);
    EXPECT_FALSE(KorIsAdapterHandleValid(h));
    EXPECT_EQ(KorReleaseAdapter(h), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_EQ(KorStopAdapter(h), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_EQ(kortest::Outstanding(), before);
}

TEST_F(Initialize, EarlyRefusalsCreateNothing) {
    const uint32_t open = _KorGetOpenAdapterCount();
    KOR_ADAPTER_HANDLE h = nullptr;
    EXPECT_EQ(KorInitializeAdapter(Claimed(), nullptr, nullptr, 0), KOR_INVALID_PARAMETER);
    ASSERT_TRUE(KorIsDriverlessMode());
    EXPECT_EQ(KorInitializeAdapter(Claimed(), nullptr, &h, 0x80000000), KOR_DRIVER_CONNECTION_FAILED);
    EXPECT_EQ(KorInitializeAdapter(Unclaimed(), nullptr, &h, 0), KOR_WRONG_MODULE_FOR_DEVICE);
    // A location that the scan does not know.
    EXPECT_EQ(KorInitializeAdapter(kortest::Location(0x77, 3, 0), nullptr, &h, 0), KOR_WRONG_MODULE_FOR_DEVICE);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(_KorGetOpenAdapterCount(), open);
}

TEST_F(Initialize, FailuresAfterTheRecordLeaveTheTableAsItWas) {
    const int64_t before = kortest::Outstanding();
    const uint32_t open = _KorGetOpenAdapterCount();
    struct Case {
        KOR_STATUS init;
        uint32_t version;
        KOR_STATUS expected;
    };
    const Case cases[] = {
        {0xC86A2055, 0, 0xC86A2055},                               // the module's initialiser fails
        {KOR_SUCCESS, 0x12345678, KOR_MODULE_SIGNATURE_MISMATCH},  // identity mismatch
    };
    for (const Case& c : cases) {
        testModule().InitializeResult = c.init;
        testModule().InterfaceVersion = c.version;
        KOR_ADAPTER_HANDLE h = nullptr;
        EXPECT_EQ(KorInitializeAdapter(Claimed(), nullptr, &h, 0), c.expected);
        EXPECT_FALSE(KorIsAdapterHandleValid(h));
        EXPECT_EQ(_KorGetOpenAdapterCount(), open);
        EXPECT_EQ(kortest::Outstanding(), before);
    }
    // Forced base-driver mode stays switched after such a failure.
    SwitchToToolDriverOnNewHost(tmp_.str() + "/tool-host");
    testModule().InitializeResult = 0xC86A2055;
    testModule().InterfaceVersion = 0;
    KOR_ADAPTER_HANDLE h = nullptr;
    EXPECT_NE(KorInitializeAdapter(Claimed(), nullptr, &h, KOR_INIT_FLAG_FORCE_BASE_DRIVER), KOR_SUCCESS);
    EXPECT_TRUE(KorIsDriverlessMode());
}

TEST_F(Initialize, ForcedBaseDriverModeLastsUntilRelease) {
    SwitchToToolDriverOnNewHost(tmp_.str() + "/tool-host", true);
    KOR_ADAPTER_HANDLE h = nullptr;
    ASSERT_EQ(KorInitializeAdapter(Claimed(), nullptr, &h, KOR_INIT_FLAG_FORCE_BASE_DRIVER), KOR_SUCCESS);
    EXPECT_TRUE(KorIsDriverlessMode());  // switched for the whole process while the adapter lives
    ASSERT_EQ(KorReleaseAdapter(h), KOR_SUCCESS);
    EXPECT_TRUE(KorIsDriverlessMode());  // back to the start-up mode, which is driverless
}

TEST_F(Initialize, DeviceInformationMayBeARecordOrAHeader) {
    KOR_DEVICE_LOCATION scanned{};
    const KOR_DEVICE_LOCATION claimed = Claimed();
    ASSERT_EQ(_KorLookupScannedLocation(&claimed, &scanned), KOR_SUCCESS);
    KOR_DEVICE device{};
    ASSERT_EQ(KorGetDeviceInformation(scanned, &device), KOR_SUCCESS);
    uint8_t header[KOR_PCI_HEADER_SIZE] = {};
    header[0] = 0xFF;  // not a device record: no signature
    for (void* info : {static_cast<void*>(&device), static_cast<void*>(header)}) {
        KOR_ADAPTER_HANDLE h = nullptr;
        ASSERT_EQ(KorInitializeAdapter(Claimed(), info, &h, 0), KOR_SUCCESS);
        KOR_VENDOR_INFORMATION vi{};
        ASSERT_EQ(KorGetVendorInformation(h, &vi), KOR_SUCCESS);
        EXPECT_EQ(vi.DeviceId, 0x1572);  // read from the location either way
        EXPECT_EQ(KorReleaseAdapter(h), KOR_SUCCESS);
    }
}

TEST_F(Initialize, TheTableHoldsAtMost128Adapters) {
    std::vector<KorAdapter*> filler;
    while (_KorGetOpenAdapterCount() < KOR_MAX_ADAPTERS) {
        KorAdapter* a = nullptr;
        ASSERT_EQ(_KorAllocateAdapter(KOR_DEVICE_LOCATION{}, &a), KOR_SUCCESS);
        filler.push_back(a);
    }
    KOR_ADAPTER_HANDLE h = nullptr;
    EXPECT_EQ(KorInitializeAdapter(Claimed(), nullptr, &h, 0), KOR_NO_SLOT_AVAILABLE);
    _KorFreeAdapter(filler.back());
    filler.pop_back();
    ASSERT_EQ(KorInitializeAdapter(Claimed(), nullptr, &h, 0), KOR_SUCCESS);
    EXPECT_EQ(KorReleaseAdapter(h), KOR_SUCCESS);
    for (KorAdapter* a : filler) {
        _KorFreeAdapter(a);
    }
}

struct EventLog {
    std::vector<int> seen;
};
void _Record(void* data) { static_cast<EventLog*>(data)->seen.push_back(1); }

TEST_F(Initialize, EventsFollowOnlySuccessfulSlots) {
    KOR_ADAPTER_HANDLE h = nullptr;
    ASSERT_EQ(KorInitializeAdapter(Claimed(), nullptr, &h, 0), KOR_SUCCESS);
    EventLog reset, start;
    EXPECT_EQ(KorRegisterEventCallback(h, _Record, 4, &reset), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorRegisterEventCallback(h, nullptr, 0, &reset), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorRegisterEventCallback(nullptr, _Record, 0, &reset), KOR_INVALID_ADAPTER_HANDLE);
    ASSERT_EQ(KorRegisterEventCallback(h, _Record, KOR_EVENT_RESET, &reset), KOR_SUCCESS);
    ASSERT_EQ(KorRegisterEventCallback(h, _Record, KOR_EVENT_START, &start), KOR_SUCCESS);

    EXPECT_EQ(KorResetAdapter(h), KOR_SUCCESS);
    EXPECT_EQ(KorStartAdapter(h), KOR_SUCCESS);
    testModule().SlotResult = 0xC86A0004;
    EXPECT_EQ(KorResetAdapter(h), 0xC86A0004u);
    EXPECT_EQ(KorStartAdapter(h), 0xC86A0004u);
    EXPECT_EQ(reset.seen.size(), 1u);
    EXPECT_EQ(start.seen.size(), 1u);
    EXPECT_EQ(testModule().ResetCalls, 2);

    // An empty slot answers "Not Implemented" and raises nothing.
    testModule().SlotResult = KOR_SUCCESS;
    EXPECT_EQ(KorResetAdapterEx(h, 1), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(KorResetPhy(h), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(KorResetLink(h, nullptr, nullptr), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(KorSetTransmitUnit(h, 1), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(reset.seen.size(), 1u);

    EXPECT_EQ(KorUnregisterEventCallback(h, 4), KOR_INVALID_PARAMETER);
    ASSERT_EQ(KorUnregisterEventCallback(h, KOR_EVENT_RESET), KOR_SUCCESS);
    EXPECT_EQ(KorResetAdapter(h), KOR_SUCCESS);
    EXPECT_EQ(reset.seen.size(), 1u);

    EXPECT_EQ(KorSetResetDelay(h, 0), KOR_SUCCESS);
    EXPECT_EQ(KorSetResetDelay(nullptr, 5), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorResetAdapter(nullptr), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_EQ(KorResetPhy(nullptr), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_EQ(KorResetLink(nullptr, nullptr, nullptr), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_EQ(KorReleaseAdapter(h), KOR_SUCCESS);
}

TEST_F(Initialize, ReleaseSucceedsWithoutAReleaseSlot) {
    KOR_ADAPTER_HANDLE h = nullptr;
    ASSERT_EQ(KorInitializeAdapter(Claimed(), nullptr, &h, 0), KOR_SUCCESS);
    KorAdapter* a = _KorGetAdapterFromHandle(h);
    KOR_FREE(a->ModuleContext);  // what the missing slot would have freed
    a->ModuleContext = nullptr;
    a->Operations.ReleaseAdapter = nullptr;
    EXPECT_EQ(KorReleaseAdapter(h), KOR_SUCCESS);
    EXPECT_FALSE(KorIsAdapterHandleValid(h));
}

}  // namespace

// ---- Interrupt set-up failure, reset delays and the in-use mark ----------------------------------

#include "esxin_adapter_os.h"
#include "host/virtual_clock.h"

namespace {

// The test module, with an initialiser that leaves the record without the kernel-mode
// context the interrupt set-up needs (kept aside and put back by the release slot, so that
// the OS part can free it).
uint64_t gHiddenKernelContext = 0;
int gHidingReleaseCalls = 0;
KOR_STATUS _HidingRelease(KOR_ADAPTER_HANDLE h) {
    gHidingReleaseCalls++;
    KorAdapter* adapter = _KorGetAdapterFromHandle(h);
    adapter->OsContext->KernelModeContext = gHiddenKernelContext;
    KOR_FREE(adapter->ModuleContext);
    adapter->ModuleContext = nullptr;
    return KOR_SUCCESS;
}
KOR_STATUS _HidingInitialize(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE h, uint32_t flags) {
    const KOR_STATUS status = kortest::testModuleInterface()->InitializeAdapter(location, device, h, flags);
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(h);
    gHiddenKernelContext = adapter->OsContext->KernelModeContext;
    adapter->OsContext->KernelModeContext = 0;
    adapter->Operations.ReleaseAdapter = _HidingRelease;
    return KOR_SUCCESS;
}

TEST_F(Initialize, AFailedInterruptSetUpTakesTheModuleAndTheOsPartDown) {
    SwitchToToolDriverOnNewHost(tmp_.str() + "/tool-host");
    KOR_MODULE_INTERFACE hiding = *kortest::testModuleInterface();
    hiding.InitializeAdapter = _HidingInitialize;
    ASSERT_EQ(_KorRegisterModule(kortest::kTestModuleId, &hiding), KOR_SUCCESS);
    const int64_t before = kortest::Outstanding();
    const uint32_t open = _KorGetOpenAdapterCount();
    gHidingReleaseCalls = 0;

    KOR_ADAPTER_HANDLE h = nullptr;
    EXPECT_EQ(KorInitializeAdapter(Claimed(), nullptr, &h, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(gHidingReleaseCalls, 1);  // the module was released once
    EXPECT_FALSE(KorIsAdapterHandleValid(h));
    EXPECT_EQ(_KorGetOpenAdapterCount(), open);
    // Nothing of the module or the OS part is left behind.
    EXPECT_EQ(kortest::Outstanding(), before);

    // The same adapter opens once the module leaves the context in place.
    ASSERT_EQ(_KorRegisterModule(kortest::kTestModuleId, kortest::testModuleInterface()), KOR_SUCCESS);
    ASSERT_EQ(KorInitializeAdapter(Claimed(), nullptr, &h, 0), KOR_SUCCESS);
    EXPECT_EQ(KorReleaseAdapter(h), KOR_SUCCESS);
}

KOR_STATUS _Succeeds(KOR_ADAPTER_HANDLE) { return KOR_SUCCESS; }
KOR_STATUS _Fails(KOR_ADAPTER_HANDLE) { return 0xC86A0004; }
KOR_STATUS _SucceedsEx(KOR_ADAPTER_HANDLE, uint32_t) { return KOR_SUCCESS; }
KOR_STATUS _SucceedsLink(KOR_ADAPTER_HANDLE, void*, void*) { return KOR_SUCCESS; }

TEST_F(Initialize, ResetOperationsWaitTheResetDelay) {
    // On a virtual-time host every wait shows in the clock's offset.
    const std::string dir = tmp_.str() + "/host";
    hostsim::Host::open(dir)->updateSettings([](hostsim::HostSettings& s) { s.timeMode = "virtual"; });
    KorSeamSetHostRoot(dir.c_str());
    hostsim::VirtualClock clock(dir);
    constexpr uint64_t kDelayNs = 250ull * 1000 * 1000;

    KOR_ADAPTER_HANDLE h = nullptr;
    ASSERT_EQ(KorInitializeAdapter(Claimed(), nullptr, &h, 0), KOR_SUCCESS);
    KorAdapter* a = _KorGetAdapterFromHandle(h);
    ASSERT_EQ(KorSetResetDelay(h, 250), KOR_SUCCESS);

    struct Case {
        const char* Name;
        std::function<KOR_STATUS()> Call;
        KOR_STATUS Status;
        bool Waits;
    };
    const Case cases[] = {
        {"adapter reset", [&] { return KorResetAdapter(h); }, KOR_SUCCESS, true},
        {"failed adapter reset",
         [&] {
             a->Operations.ResetAdapter = _Fails;
             return KorResetAdapter(h);
         },
         0xC86A0004, true},
        {"adapter reset without a slot",
         [&] {
             a->Operations.ResetAdapter = nullptr;
             return KorResetAdapter(h);
         },
         KOR_NOT_IMPLEMENTED, true},
        {"reset of a kind",
         [&] {
             a->Operations.ResetAdapterEx = _SucceedsEx;
             return KorResetAdapterEx(h, 9);
         },
         KOR_SUCCESS, true},
        {"PHY reset",
         [&] {
             a->Operations.ResetPhy = _Succeeds;
             return KorResetPhy(h);
         },
         KOR_SUCCESS, true},
        {"failed PHY reset",
         [&] {
             a->Operations.ResetPhy = _Fails;
             return KorResetPhy(h);
         },
         0xC86A0004, false},
        {"PHY reset without a slot",
         [&] {
             a->Operations.ResetPhy = nullptr;
             return KorResetPhy(h);
         },
         KOR_NOT_IMPLEMENTED, false},
        {"link reset",
         [&] {
             a->Operations.ResetLink = _SucceedsLink;
             return KorResetLink(h, nullptr, nullptr);
         },
         KOR_SUCCESS, true},
        {"link reset without a slot",
         [&] {
             a->Operations.ResetLink = nullptr;
             return KorResetLink(h, nullptr, nullptr);
         },
         KOR_NOT_IMPLEMENTED, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const uint64_t before = clock.offsetNs();
        EXPECT_EQ(c.Call(), c.Status);
        EXPECT_EQ(clock.offsetNs() - before, c.Waits ? kDelayNs : 0);
    }
    // No delay: a link reset does not wait at all.
    ASSERT_EQ(KorSetResetDelay(h, 0), KOR_SUCCESS);
    const uint64_t before = clock.offsetNs();
    EXPECT_EQ(KorResetLink(h, nullptr, nullptr), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(clock.offsetNs(), before);
    EXPECT_EQ(KorReleaseAdapter(h), KOR_SUCCESS);
}

TEST_F(Initialize, MarkingAnAdapterNeedsTheToolDriver) {
    KOR_ADAPTER_HANDLE h = nullptr;
    ASSERT_EQ(KorInitializeAdapter(Claimed(), nullptr, &h, 0), KOR_SUCCESS);
    // Through the base driver there is no one to take the mark.
    EXPECT_EQ(KorMarkAdapter(h, nullptr), 0xC86A201Au);
    EXPECT_EQ(KorReleaseAdapter(h), KOR_SUCCESS);
    EXPECT_EQ(KorMarkAdapter(h, nullptr), KOR_INVALID_ADAPTER_HANDLE);

    SwitchToToolDriverOnNewHost(tmp_.str() + "/tool-host");
    ASSERT_EQ(KorInitializeAdapter(Claimed(), nullptr, &h, 0), KOR_SUCCESS);
    EXPECT_EQ(KorMarkAdapter(h, nullptr), KOR_SUCCESS);
    EXPECT_EQ(KorReleaseAdapter(h), KOR_SUCCESS);
}

}  // namespace
