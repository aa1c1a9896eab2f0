// The update run over device lists whose family operations are test doubles: which function
// of a device carries which modules, what each failure does to the device and to the run,
// the device lines, and the run's result (the last failure, never cleared by a later
// success, internal codes folded into 6). The firmware-mode checks after an NVM update run on
// an adapter opened through a small stand-in module of the access layer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vexa_mac_types.h"
#include "backup/vem_backup.h"
#include "core/vem_exit_code.h"
#include "core/vem_options.h"
#include "devices/vem_device.h"
#include "host_fixture.h"
#include "kor_adapter.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_module_state.h"
#include "support.h"
#include "update/vem_update.h"

namespace {

// What a device's family steps answer and do.
struct DeviceScript {
    std::vector<VEM_STATUS> Prepare;  // answers in call order; the last one repeats; none: 0
    VEM_STATUS Sequence = 0;          // the family sequence's answer
    bool Fails = false;               // the sequence fails a module and sets the failed flag
    bool Rollback = false;            // slot 67
    VEM_STATUS Restore = 0;           // slot 31
};

// One call of a double: what, on which device and function, with which mask.
struct Call {
    std::string What;
    const VEM_DEVICE* Device;
    uint32_t Function;
    uint32_t Mask;
    bool operator==(const Call&) const = default;
};

std::map<const VEM_DEVICE*, DeviceScript> gScripts;
std::map<const VEM_DEVICE*, size_t> gPrepareCalls;
std::vector<Call> gCalls;
std::string gRestoreFolder;

uint32_t FunctionNumber(const VEM_FUNCTION* function) {
    return function != nullptr && function->Node != nullptr ? KorLocationFunction(function->Node->Location) : 99;
}

VEM_STATUS FakePrepare(VEM_DEVICE* device) {
    gCalls.push_back({"prepare", device, FunctionNumber(device->CurrentFunction), 0});
    const std::vector<VEM_STATUS>& answers = gScripts[device].Prepare;
    if (answers.empty()) {
        return 0;
    }
    size_t& n = gPrepareCalls[device];
    const VEM_STATUS answer = answers[n < answers.size() ? n : answers.size() - 1];
    n++;
    if (answer == VEM_LOCKDOWN) {
        device->LockdownActive = 1;  // what a family's prepare does when the device is locked down
    }
    return answer;
}

// Writes what the mask names of the NVM, the EEPROM, the netlist and a PHY NVM, or fails
// them with the failed flag set.
VEM_STATUS FakeSequence(VEM_DEVICE* device, VEM_FUNCTION* function, uint32_t* mask, uint8_t* failed) {
    gCalls.push_back({"sequence", device, FunctionNumber(function), *mask});
    const DeviceScript& script = gScripts[device];
    const VEM_MODULE_STATE done = {VEM_MODULE_DONE, 0, script.Fails ? VEM_UPDATE_ERROR : 0};
    if ((*mask & VEM_MODULE_MASK_NVM) != 0) {
        device->NvmModule.ModuleState = done;
    }
    if ((*mask & VEM_MODULE_MASK_EEPROM) != 0) {
        device->EepromModule.ModuleState = done;
    }
    if ((*mask & VEM_MODULE_MASK_NETLIST) != 0) {
        device->NetlistModule.ModuleState = done;
    }
    if ((*mask & VEM_MODULE_MASK_PHY_NVM) != 0 && function->Phy != nullptr) {
        function->Phy->ModuleState = {VEM_MODULE_DONE, 0, 0};
    }
    if (script.Fails) {
        *failed = 1;
    }
    return script.Sequence;
}

VEM_STATUS FakeComplete(VEM_DEVICE* device) {
    gCalls.push_back({"complete", device, FunctionNumber(device->CurrentFunction), 0});
    return 0;
}
bool FakeRollback(VEM_DEVICE* device) { return gScripts[device].Rollback; }
VEM_STATUS FakeRestore(VEM_DEVICE* device, VEM_FUNCTION* function, const char* folder) {
    gCalls.push_back({"restore", device, FunctionNumber(function), 0});
    gRestoreFolder = folder != nullptr ? folder : "(none)";
    return gScripts[device].Restore;
}
bool FakePhySupported(VEM_FUNCTION*) { return true; }

// ---- A stand-in adapter module for the firmware mode ------------------------------------------

constexpr uint8_t kAdapterBus = 0xAF;
uint32_t gFirmwareMode = 0;  // what the adapter's firmware-mode read answers

bool _Claims(KOR_DEVICE_LOCATION location) { return location.Bus == kAdapterBus; }
KOR_STATUS _MacType(KOR_DEVICE_LOCATION location, KOR_MAC_TYPE* macType) {
    *macType = _Claims(location) ? 0x70002 : 0;
    return KOR_SUCCESS;
}
KOR_STATUS _FirmwareMode(KOR_ADAPTER_HANDLE, uint32_t* mode) {
    *mode = gFirmwareMode;
    return KOR_SUCCESS;
}
KOR_STATUS _Release(KOR_ADAPTER_HANDLE) { return KOR_SUCCESS; }
KOR_STATUS _Initialize(KOR_DEVICE_LOCATION location, KOR_DEVICE*, KOR_ADAPTER_HANDLE handle, uint32_t) {
    if (!_Claims(location)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    adapter->MacType = 0x70002;
    adapter->Operations.ReleaseAdapter = _Release;
    adapter->Operations.GetFirmwareRecoveryMode = _FirmwareMode;
    return KOR_SUCCESS;
}
bool _Present() { return true; }
uint32_t _InterfaceVersion() { return KorModuleInterfaceVersions[KOR_VEXA_MODULE_ID]; }
const KOR_MODULE_INTERFACE kModule = {_Claims, nullptr,  _MacType,          _Initialize, nullptr,
                                      nullptr, _Present, _InterfaceVersion, nullptr,     nullptr};

class UpdateSequenceTest : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        gScripts.clear();
        gPrepareCalls.clear();
        gCalls.clear();
        gRestoreFolder.clear();
        gFirmwareMode = 0;
        VemClearOptionFlags(0xFFFFFFFFu);
        VemListInitialize(&devices_);
        logPath_ = tmp_.str() + "/run.log";
        VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        ASSERT_EQ(VemOpenLogFile(logPath_.c_str()), 0u);
    }
    void TearDown() override {
        VemCloseLogFile();
        VemClearOptionFlags(0xFFFFFFFFu);
        VemFreeDevicesList(&devices_, false);
        if (handle_ != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        }
        if (registered_) {
            _KorRegisterModule(KOR_VEXA_MODULE_ID, savedModule_);
        }
        SimulatedHostTest::TearDown();
    }

    // Appends a selected device on its own bus with `functions` selected functions; the
    // doubles fill its family slots.
    VEM_DEVICE* AddDevice(uint32_t functions, uint8_t bus = 0) {
        EXPECT_EQ(_VemAddNewAdapter(&devices_), 0u);
        VEM_DEVICE* device = static_cast<VEM_DEVICE*>(VemListGetItemData(VemListGetTail(&devices_)));
        const uint8_t onBus = bus != 0 ? bus : (uint8_t)(0x10 + VemListGetCount(&devices_) - 1);
        for (uint32_t i = 0; i < functions; i++) {
            auto node = std::make_unique<BRUN_ADAPTER_NODE>();
            *node = BRUN_ADAPTER_NODE{};
            node->Location.Bus = onBus;
            node->Location.DeviceFunction = (uint8_t)(i << 5);
            EXPECT_EQ(_VemAddNewFunction(device, node.get()), 0u);
            Function(device, i)->State = VEM_STATE_SELECTED | VEM_STATE_INITIALIZED;
            nodes_.push_back(std::move(node));
        }
        device->State = VEM_STATE_SELECTED | VEM_STATE_INITIALIZED;
        device->CurrentFunction = Function(device, 0);
        VEM_KFO_FUNCTIONS& t = device->KfoFunctions;
        t.VemFuncPrepareModuleUpdate = FakePrepare;
        t.VemFuncUpdateSequence = FakeSequence;
        t.VemFuncCompleteModuleUpdate = FakeComplete;
        t.VemFuncIsRollbackSupported = FakeRollback;
        t.VemFuncRestoreDevice = FakeRestore;
        t.VemFuncIsPhyNvmSupported = FakePhySupported;
        gScripts[device] = DeviceScript{};
        return device;
    }
    static VEM_FUNCTION* Function(VEM_DEVICE* device, uint32_t index) {
        return static_cast<VEM_FUNCTION*>(VemListGetItemData(VemListGetItemByIndex(&device->Functions, index)));
    }
    static void NvmDue(VEM_DEVICE* device) { device->NvmModule.ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0}; }
    // The module most cases write: a device-wide module after which the walk neither resets
    // nor reads the firmware mode again (the records here have no adapter for that).
    static void NetlistDue(VEM_DEVICE* device) {
        device->NetlistModule.ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
    }

    // A device of one function on the stand-in adapter, whose firmware-mode read answers
    // gFirmwareMode.
    VEM_DEVICE* AddAdapterDevice() {
        const nlohmann::json description = {
            {"settings", {{"loaded_drivers", {"vexan"}}, {"driver_versions", {{"vexan", "1.9.0.0"}}}}},
            {"functions",
             {{{"location", "0000:af:00.0"}, {"family", "40g"}, {"driver", "vexan"}, {"device_id", "0x1592"}}}}};
        StartOs(description);
        savedModule_ = _KorGetRegisteredModule(KOR_VEXA_MODULE_ID);
        EXPECT_EQ(_KorRegisterModule(KOR_VEXA_MODULE_ID, &kModule), KOR_SUCCESS);
        registered_ = true;
        VEM_DEVICE* device = AddDevice(1, kAdapterBus);
        KOR_DEVICE_LOCATION location = nodes_.back()->Location;
        EXPECT_EQ(KorInitializeAdapter(location, nullptr, &handle_, 0), KOR_SUCCESS);
        nodes_.back()->AdapterHandle = handle_;
        return device;
    }

    // The log's lines; a location line keeps only its location (the branding depends on the
    // access layer's names).
    std::vector<std::string> Lines() {
        VemCloseLogFile();
        std::vector<std::string> lines;
        std::string text = lumora_test::readFile(logPath_), line;
        for (char c : text) {
            if (c != '\n') {
                line += c;
                continue;
            }
            if (!line.empty() && line[0] == '[' && line.find("]: ") != std::string::npos) {
                line.resize(line.find("]: ") + 1);
            }
            lines.push_back(line);
            line.clear();
        }
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        VemOpenLogFile(logPath_.c_str());
        return lines;
    }

    VEM_LIST devices_ = {};
    std::vector<std::unique_ptr<BRUN_ADAPTER_NODE>> nodes_;
    std::string logPath_;
    KOR_ADAPTER_HANDLE handle_ = nullptr;
    const KOR_MODULE_INTERFACE* savedModule_ = nullptr;
    bool registered_ = false;
};

const char kDeviceFailed[] = "\tDevice update failed.";
const char kDeviceUpdated[] = "\tDevice update successful.";

TEST_F(UpdateSequenceTest, EmptyListSucceedsAndLogsOnlyTheRunHeading) {
    VemReportKind = VEM_REPORT_INVENTORY;
    EXPECT_EQ(VemUpdateDevices(&devices_), 0u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Update"}));
    // The reports describe an update from now on.
    EXPECT_EQ(VemReportKind, VEM_REPORT_UPDATE);
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(UpdateSequenceTest, NothingDueRunsTheSequenceWithAnEmptyMaskAndNoBackup) {
    // -b is asked for, but with nothing to write no backup is taken (this record has no
    // adapter: a backup would fail and stop the device).
    VemSetOptionFlags(VEM_OPTION_BACKUP);
    VEM_DEVICE* device = AddDevice(1);
    device->OromModule.ModuleState = {VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION, 0};
    EXPECT_EQ(VemUpdateDevices(&devices_), 0u);
    EXPECT_EQ(gCalls,
              (std::vector<Call>{{"prepare", device, 0, 0}, {"sequence", device, 0, 0}, {"complete", device, 0, 0}}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Update", "[00:016:00:00]"}));

    // With a module due the backup is taken first; it fails here, so nothing is written.
    gCalls.clear();
    NvmDue(device);
    EXPECT_EQ(VemUpdateDevices(&devices_), VEM_DEVICE_ERROR);
    EXPECT_EQ(gCalls, (std::vector<Call>{{"prepare", device, 0, 0}}));
    EXPECT_EQ(device->NvmModule.ModuleState.State, VEM_MODULE_UPDATE_REQUIRED);
}

TEST_F(UpdateSequenceTest, LockdownSkipsEveryModuleDueWithItsReasonAndEndsWith29) {
    VEM_DEVICE* locked = AddDevice(1);
    gScripts[locked].Prepare = {VEM_LOCKDOWN};
    NvmDue(locked);
    locked->OromModule.ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
    locked->SrevModule.State = VEM_MODULE_UPDATE_REQUIRED;
    EXPECT_EQ(VemUpdateDevices(&devices_), VEM_LOCKDOWN);
    // The family sequence still runs (to report the skipped modules) with nothing to write.
    EXPECT_EQ(gCalls,
              (std::vector<Call>{{"prepare", locked, 0, 0}, {"sequence", locked, 0, 0}, {"complete", locked, 0, 0}}));
    for (const VEM_MODULE_STATE* module : {&locked->NvmModule.ModuleState, &locked->OromModule.ModuleState}) {
        EXPECT_EQ(module->State, VEM_MODULE_SKIPPED);
        EXPECT_EQ(module->Reason, VEM_SKIP_LOCKDOWN);
    }
    EXPECT_EQ(locked->SrevModule.Reason, VEM_SKIP_LOCKDOWN);

    // A later device's failure overwrites the lockdown; a later success does not.
    VEM_DEVICE* failing = AddDevice(1);
    NetlistDue(failing);
    gScripts[failing].Sequence = VEM_FLASH_BAD_IMAGE;
    gScripts[failing].Fails = true;
    EXPECT_EQ(VemUpdateDevices(&devices_), VEM_FLASH_BAD_IMAGE);
    gScripts[failing] = DeviceScript{};
    NetlistDue(failing);
    EXPECT_EQ(VemUpdateDevices(&devices_), VEM_LOCKDOWN);
}

TEST_F(UpdateSequenceTest, APrepareFailureMakesTheNextFunctionTheDevicesFirst) {
    VEM_DEVICE* device = AddDevice(3);
    gScripts[device].Prepare = {VEM_FLASH_BAD_IMAGE, 0};
    NetlistDue(device);
    EXPECT_EQ(VemUpdateDevices(&devices_), VEM_UPDATE_ERROR);
    // Function 1 is prepared, masked and written in its turn; function 2, with no PHY NVM of
    // its own, is passed over without a location line.
    EXPECT_EQ(gCalls, (std::vector<Call>{{"prepare", device, 0, 0},
                                         {"prepare", device, 1, 0},
                                         {"sequence", device, 1, VEM_MODULE_MASK_NETLIST},
                                         {"complete", device, 1, 0}}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Update", "[00:016:00:00]", "[00:016:00:01]", kDeviceUpdated}));
    // The walk leaves the device's default function as it found it.
    EXPECT_EQ(device->CurrentFunction, Function(device, 0));
}

TEST_F(UpdateSequenceTest, LaterFunctionsCarryOnlyTheirOwnPhyNvm) {
    VEM_PHY first = {}, second = {};
    first.ModuleState.State = VEM_MODULE_SAME_VERSION;
    second.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    VEM_DEVICE* device = AddDevice(3);
    Function(device, 0)->Phy = &first;
    Function(device, 1)->Phy = &second;
    NetlistDue(device);
    EXPECT_EQ(VemUpdateDevices(&devices_), 0u);
    // The device-wide netlist goes with the first function; the second function's PHY is pending
    // and goes on its own; the third has nothing of its own.
    EXPECT_EQ(gCalls, (std::vector<Call>{{"prepare", device, 0, 0},
                                         {"sequence", device, 0, VEM_MODULE_MASK_NETLIST},
                                         {"complete", device, 0, 0},
                                         {"prepare", device, 1, 0},
                                         {"sequence", device, 1, VEM_MODULE_MASK_PHY_NVM},
                                         {"complete", device, 1, 0}}));
    EXPECT_EQ(second.ModuleState.State, VEM_MODULE_DONE);
}

TEST_F(UpdateSequenceTest, TheDeviceLineFollowsTheFailedFlagAndWhatWasWritten) {
    struct Case {
        const char* what;
        bool due;
        bool fails;
        VEM_STATUS sequence;
        VEM_STATUS result;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"written", true, false, 0, 0, {"Update", "[00:016:00:00]", kDeviceUpdated}},
        {"a module failed",
         true,
         true,
         VEM_UPDATE_ERROR,
         VEM_UPDATE_ERROR,
         {"Update", "[00:016:00:00]", kDeviceFailed}},
        {"nothing due", false, false, 0, 0, {"Update", "[00:016:00:00]"}},
        // A family without an update sequence has nothing to do: no failure, no line.
        {"no family sequence", true, false, VEM_STATUS_NOT_SUPPORTED, 0, {"Update", "[00:016:00:00]"}},
        // An installed sequence that answers 100 passes a module's internal failure on: the
        // run fails (100 leaves it as the update error), never a success.
        {"a module's internal failure",
         true,
         true,
         VEM_STATUS_NOT_SUPPORTED,
         VEM_UPDATE_ERROR,
         {"Update", "[00:016:00:00]", kDeviceFailed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VemFreeDevicesList(&devices_, false);
        gCalls.clear();
        VEM_DEVICE* device = AddDevice(1);
        gScripts[device].Fails = c.fails;
        gScripts[device].Sequence = c.sequence;
        if (c.sequence == VEM_STATUS_NOT_SUPPORTED && !c.fails) {
            device->KfoFunctions.VemFuncUpdateSequence = nullptr;
        }
        if (c.due) {
            NetlistDue(device);
        }
        (void)Lines();  // start the log afresh
        EXPECT_EQ(VemUpdateDevices(&devices_), c.result);
        EXPECT_EQ(Lines(), c.lines);
    }
}

TEST_F(UpdateSequenceTest, AFailedDeviceIsNeitherStoppingTheOthersNorHiddenByTheirSuccess) {
    VEM_DEVICE* failing = AddDevice(1);
    NetlistDue(failing);
    gScripts[failing].Sequence = VEM_FLASH_BAD_IMAGE;
    gScripts[failing].Fails = true;
    VEM_DEVICE* fine = AddDevice(1);
    NetlistDue(fine);
    EXPECT_EQ(VemUpdateDevices(&devices_), VEM_FLASH_BAD_IMAGE);
    EXPECT_EQ(fine->NetlistModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"Update", "[00:016:00:00]", kDeviceFailed, "[00:017:00:00]", kDeviceUpdated}));
}

TEST_F(UpdateSequenceTest, InternalCodesLeaveTheRunAsTheUpdateError) {
    struct Case {
        const char* what;
        VEM_STATUS sequence;
        bool restoreOnFailure;
        VEM_STATUS restore;
        bool failedLine;
        bool restored;
    };
    const Case cases[] = {
        {"an internal code of the sequence", VEM_STATUS_NO_MEMORY, false, 0, true, false},
        {"a failed device restored from its backup", VEM_FLASH_BAD_IMAGE, true, 0, false, true},
        {"a restore that fails", VEM_FLASH_BAD_IMAGE, true, VEM_DEVICE_ERROR, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VemFreeDevicesList(&devices_, false);
        gCalls.clear();
        VemClearOptionFlags(VEM_BACKUP_RESTORE_ON_FAILURE_OPTION);
        if (c.restoreOnFailure) {
            VemSetOptionFlags(VEM_BACKUP_RESTORE_ON_FAILURE_OPTION);
        }
        // Nothing is due, so no backup is taken for the restore; the double fails all the same.
        VEM_DEVICE* device = AddDevice(1);
        gScripts[device] = {{}, c.sequence, true, true, c.restore};
        (void)Lines();
        EXPECT_EQ(VemUpdateDevices(&devices_), VEM_UPDATE_ERROR);
        const std::vector<std::string> lines = Lines();
        EXPECT_EQ(lines.back() == kDeviceFailed, c.failedLine);
        const bool restoreCalled = gCalls.size() > 2 && gCalls[2].What == "restore";
        EXPECT_EQ(restoreCalled, c.restored);
    }
}

TEST_F(UpdateSequenceTest, AFailedResetIsKeptByTheFunctionTheDeviceAndTheRun) {
    VEM_DEVICE* device = AddDevice(1);
    device->EepromModule.ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
    // A PHY reset on a function without an adapter cannot be done.
    Function(device, 0)->ResetFlags = VEM_ACTION_PHY_RESET;
    const VEM_STATUS result = VemUpdateDevices(&devices_);
    EXPECT_NE(result, 0u);
    EXPECT_NE(Function(device, 0)->UpdateResult, 0u);
    EXPECT_EQ(device->ResetResult, Function(device, 0)->UpdateResult);
    EXPECT_EQ(result, VemFilterReturnCode(device->ResetResult, VEM_UPDATE_ERROR));
    // The device's modules were written all the same.
    EXPECT_EQ(Lines().back(), kDeviceUpdated);
}

TEST_F(UpdateSequenceTest, AnUnreadableDeviceRecordStopsTheRun) {
    VEM_DEVICE* first = AddDevice(1);
    ASSERT_EQ(VemListAddItem(&devices_, nullptr), 0u);
    VEM_DEVICE* after = AddDevice(1);
    // The missing record is reported as an unreadable one (3).
    EXPECT_EQ(VemUpdateDevices(&devices_), VEM_INVENTORY_ERROR);
    EXPECT_EQ(gCalls.front().Device, first);
    for (const Call& call : gCalls) {
        EXPECT_NE(call.Device, after);
    }
}

TEST_F(UpdateSequenceTest, AfterAnNvmUpdateTheFirmwareModeIsReadAgain) {
    struct Case {
        const char* what;
        uint32_t mode;
        bool fails;
        VEM_STATUS result;
        bool rolledBackLine;
    };
    const Case cases[] = {
        {"normal mode", 0, false, 0, false},
        {"rolled back to the previous image", 5, false, VEM_UPDATE_ERROR, true},
        // Recovery mode turns a failed run into the recovery error.
        {"recovery mode after a failure", 1, true, VEM_RECOVERY_ERROR, false},
        {"recovery mode without a failure", 1, false, 0, false},
    };
    VEM_DEVICE* device = AddAdapterDevice();
    ASSERT_NE(handle_, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NvmDue(device);
        gScripts[device].Fails = c.fails;
        gScripts[device].Sequence = c.fails ? VEM_UPDATE_ERROR : 0;
        gFirmwareMode = c.mode;
        (void)Lines();
        EXPECT_EQ(VemUpdateDevices(&devices_), c.result);
        const std::vector<std::string> lines = Lines();
        bool rolledBack = false;
        for (const std::string& line : lines) {
            rolledBack = rolledBack || line == "\tDevice has rolled back to previous image.";
        }
        EXPECT_EQ(rolledBack, c.rolledBackLine);
    }
    // Without an NVM update the firmware mode is not read again.
    device->NvmModule.ModuleState = {VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION, 0};
    gScripts[device] = DeviceScript{};
    gFirmwareMode = 5;
    EXPECT_EQ(VemUpdateDevices(&devices_), 0u);
}

// ---- What the rollback configuration is given -------------------------------------------------

TEST_F(UpdateSequenceTest, RollbackFactsDescribeTheDeviceForItsConfiguration) {
    VEM_DEVICE* device = AddDevice(2);
    device->NvmModule.ModuleState = {VEM_MODULE_DONE, 0, 0};
    device->EepromModule.ETrackId = 0x80001111;
    device->EepromModule.ImageETrackId = 0x80002222;
    const uint8_t mac[6] = {0x02, 0x00, 0xAF, 0x00, 0x00, 0x03};
    memcpy(Function(device, 0)->LanMac, mac, sizeof(mac));
    VEM_PHY phy = {};
    ASSERT_EQ(VemListAddItemData(&device->Phys, &phy, sizeof(phy)), 0u);
    VEM_PHY* shared = static_cast<VEM_PHY*>(VemListGetItemData(VemListGetHead(&device->Phys)));
    Function(device, 0)->Phy = shared;
    Function(device, 1)->Phy = shared;
    VEM_OROM_COMPONENT pxe = {1, 0, 0, 0, 0x3, 0, 0, 0};
    VEM_OROM_COMPONENT efi = {7, 0, 0, 0, 0x2, 0, 0, 0};
    ASSERT_EQ(VemListAddItemData(&device->OromModule.Components, &pxe, sizeof(pxe)), 0u);
    ASSERT_EQ(VemListAddItemData(&device->OromModule.Components, &efi, sizeof(efi)), 0u);

    VEM_ROLLBACK_DEVICE record;
    ASSERT_EQ(_VemGetRollbackDevice(device, &record), 0u);
    // A family without a rollback reset asks for none; the file is still written.
    EXPECT_EQ(record.ResetStatus, 0u);
    EXPECT_EQ(record.RollbackReset, 0u);
    EXPECT_EQ(record.BrandingStatus, 0u);
    EXPECT_EQ(memcmp(record.MacAddress, mac, sizeof(mac)), 0);
    EXPECT_EQ(record.NvmModule.State, VEM_MODULE_DONE);
    EXPECT_EQ(record.ImageETrackId, 0x80002222u);
    EXPECT_EQ(record.ETrackId, 0x80001111u);
    EXPECT_EQ(record.HasAdapterHandle, 0);
    EXPECT_EQ(record.PhyCount, 1u);
    ASSERT_EQ(record.OromComponentCount, 2u);
    EXPECT_EQ(record.OromComponents[0].Type, 1u);
    EXPECT_EQ(record.OromComponents[0].Flags, VEM_ROLLBACK_COMPONENT_PRESENT);
    EXPECT_EQ(record.OromComponents[1].Flags, 0u);  // in the image only
    ASSERT_EQ(record.FunctionCount, 2u);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(record.Functions[i].Available, 1);
        EXPECT_EQ(record.Functions[i].FunctionNumber, i);
        EXPECT_EQ(record.Functions[i].PhyRecord, shared);
        EXPECT_EQ(record.Functions[i].PhyNvmSupported, 1);
    }

    // What the writer makes of it: the ids of the update just written, the device section
    // closed (no adapter: no image lines).
    const std::string path = tmp_.str() + "/rollback.cfg";
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(_VemCreateConfigFile(&record, file, "0200AF000003"), VEM_ROLLBACK_DEVICE_ACCESS);
    fclose(file);
    const std::string text = lumora_test::readFile(path);
    EXPECT_NE(text.find("\tREPLACES: 80002222\n\tEEPID: 80001111\n"), std::string::npos) << text;
    EXPECT_NE(text.find("END DEVICE\n"), std::string::npos) << text;
    _VemFreeRollbackDevice(&record);
    EXPECT_EQ(record.Functions, nullptr);
    EXPECT_EQ(record.OromComponents, nullptr);
}

}  // namespace
