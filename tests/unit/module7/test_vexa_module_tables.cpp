// The module's decision tables and small firmware operations against a fake function behind
// the register slots (tools queue in registers, firmware version, LED, module I2C, firmware
// mode and status, the admin-queue start's refusals and readiness rule), then the bring-up
// roads that need a simulated host: identification only, blank flash, switch-mode devices,
// the flag that keeps the normal admin queue, and ten critical answers to the admin queue.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "model/vexa/vexa_firmware.h"
#include "shared/vexa_common.h"
#include "test_vexa_bringup_fixture.h"
#include "test_vexa_shared_fixture.h"
#include "vexa_i.h"
#include "private/vexa_i_internal.h"
#include "private/vexa_i_nvm_config.h"
#include "private/vexa_i_phy.h"
#include "private/vexa_i_rules.h"
#include "diag/vexa_diag.h"

namespace {

using vexatest::FakeDevice;

// ---- A fake 100-gigabit adapter: context, port record, register slots and CSR firmware ----------

std::map<uint32_t, int> g_reads;    // register -> reads
std::set<uint32_t> g_failingReads;  // registers whose read fails

KOR_STATUS CountingRead(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    g_reads[offset]++;
    if (g_failingReads.count(offset) != 0) {
        return KOR_INVALID_MAC_REGISTER;
    }
    return vexatest::FakeRead(handle, offset, value);
}

// Answers get-version with the given firmware and API bytes (branch, major, minor, patch).
vexatest::Firmware VersionAnswer(std::array<uint8_t, 4> fw, std::array<uint8_t, 4> api) {
    return [fw, api](vexa_aq_desc& d, std::vector<uint8_t>&) {
        if (d.opcode == 0x0001) {
            memcpy(vexa_desc_bytes(&d) + 24, fw.data(), 4);
            memcpy(vexa_desc_bytes(&d) + 28, api.data(), 4);
        }
    };
}

class VexaModuleFake : public ::testing::Test {
protected:
    void SetUp() override {
        vexatest::g_device = &device;
        g_reads.clear();
        g_failingReads.clear();
        vexatest::g_virtualNs = 0;
        _KorOsSpecSetClockSourceForTest(vexatest::VirtualClockReading, vexatest::VirtualClockReading,
                                        vexatest::VirtualDelay);
        KOR_DEVICE_LOCATION location = {};
        ASSERT_EQ(_KorAllocateAdapter(location, &adapter), KOR_SUCCESS);
        adapter->Operations.ReadMacRegister32 = CountingRead;
        adapter->Operations.WriteMacRegister32 = vexatest::FakeWrite;
        adapter->MacType = KOR_MAC_TYPE_VEXA_VQA;
        adapter->InitFlags = 0x60000000;
        adapter->VendorInformation.VendorId = KOR_MAKER_VENDOR_ID;
        adapter->VendorInformation.DeviceId = 0x1592;
        context = static_cast<KOR_VEXA_ADAPTER_INTERFACE*>(KOR_ALLOCATE(sizeof(KOR_VEXA_ADAPTER_INTERFACE)));
        ASSERT_NE(context, nullptr);
        adapter->ModuleContext = context;
        vexa_hw& hw = context->Hw;
        hw.adapter = adapter;
        hw.vendor_id = KOR_MAKER_VENDOR_ID;
        hw.device_id = 0x1592;
        hw.mac_type = 2;
        hw.tools_q_in_csr = 1;  // commands through the mailbox; no tools-queue ownership asked
        hw.services.acquire_tools_q = vexatest::FakeOwnership;
        hw.services.release_tools_q = vexatest::FakeOwnership;
        port = static_cast<vexa_port_info*>(KOR_ALLOCATE(sizeof(vexa_port_info)));
        ASSERT_NE(port, nullptr);
        port->hw = &hw;
        hw.port_info = port;
        device.regs[VEXA_CSR_ENABLE] = 1;
    }
    void TearDown() override {
        if (context != nullptr) {
            KOR_FREE(port);
            KOR_FREE(context);
        }
        adapter->ModuleContext = nullptr;
        _KorFreeAdapter(adapter);
        vexatest::g_device = nullptr;
        _KorOsSpecSetClockSourceForTest(nullptr, nullptr, nullptr);
    }
    KOR_ADAPTER_HANDLE handle() const { return adapter; }
    // The module's slot table, with the fake kept behind the register slots.
    void InstallSlots() {
        _KorVexaInstallInterface(adapter, 0);
        adapter->Operations.ReadMacRegister32 = CountingRead;
        adapter->Operations.WriteMacRegister32 = vexatest::FakeWrite;
    }
    uint64_t NowMs() const { return vexatest::g_virtualNs / 1'000'000; }

    FakeDevice device;
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    vexa_port_info* port = nullptr;
};

// Whether the tools queue runs through registers: the base driver first, then the four lists
// of device ids, then the revision (register 0x9E9AC on switch-mode parts that are not QRKM
// and carry the extended flag); a revision 0 or an unreadable revision register gives false.
TEST_F(VexaModuleFake, ToolsQueueInRegistersDecisionTable) {
    struct Case {
        const char* name;
        uint16_t device;
        uint8_t pciRevision;
        bool baseDriver;     // connected to the base driver
        bool throughDriver;  // registers through it
        bool extended;
        uint8_t switchMode;
        uint8_t qrkmMode;
        uint32_t switchRevision;  // register 0x9E9AC, ~0u: the read fails
        bool expected;
        uint8_t revisionAfter;  // revision_id after the decision
    };
    const Case cases[] = {
        {"base driver and its registers", 0x1592, 0, true, true, false, 0, 0, 0, true, 0},
        {"base driver without its registers", 0x1592, 0, true, false, false, 0, 0, 0, false, 0},
        {"registers through it, not connected", 0x1592, 0, false, true, false, 0, 0, 0, false, 0},
        {"Plaxton first", 0x1890, 0, false, false, false, 0, 0, 0, true, 0},
        {"Plaxton last of first range", 0x1894, 0, false, false, false, 0, 0, 0, true, 0},
        {"between the Plaxton ranges", 0x1895, 0, false, false, false, 0, 0, 0, false, 0},
        {"0x1896 neither", 0x1896, 0, false, false, false, 0, 0, 0, false, 0},
        {"Plaxton second range", 0x1897, 0, false, false, false, 0, 0, 0, true, 0},
        {"Plaxton end", 0x189A, 0, false, false, false, 0, 0, 0, true, 0},
        {"Hollin 0x124C", 0x124C, 0, false, false, false, 0, 0, 0, true, 0},
        {"Hollin 0x124F", 0x124F, 0, false, false, false, 0, 0, 0, true, 0},
        {"Hollin 0x188A", 0x188A, 0, false, false, false, 0, 0, 0, true, 0},
        {"Hollin 0x188F", 0x188F, 0, false, false, false, 0, 0, 0, true, 0},
        {"Hollin 0x151D", 0x151D, 0, false, false, false, 0, 0, 0, true, 0},
        {"Gellow 0x579C", 0x579C, 0, false, false, false, 0, 0, 0, true, 0},
        {"Gellow 0x579F", 0x579F, 0, false, false, false, 0, 0, 0, true, 0},
        {"0x579B before Gellow", 0x579B, 0, false, false, false, 0, 0, 0, false, 0},
        {"Jarvel 0x1248", 0x1248, 0, false, false, false, 0, 0, 0, true, 0},
        {"Jarvel 0x124A", 0x124A, 0, false, false, false, 0, 0, 0, true, 0},
        {"0x124B between Jarvel and Hollin", 0x124B, 0, false, false, false, 0, 0, 0, false, 0},
        {"Jarvel 0x1261", 0x1261, 0, false, false, false, 0, 0, 0, true, 0},
        {"0x1264 not Jarvel", 0x1264, 0, false, false, false, 0, 0, 0, false, 0},
        {"Jarvel 0x1267", 0x1267, 0, false, false, false, 0, 0, 0, true, 0},
        {"0x12D0 falls to the revision", 0x12D0, 0, false, false, false, 0, 0, 0, false, 0},
        {"0x12D0 with revision 1", 0x12D0, 1, false, false, false, 0, 0, 0, true, 1},
        {"Jarvel 0x12D1", 0x12D1, 0, false, false, false, 0, 0, 0, true, 0},
        {"Jarvel 0x12D3", 0x12D3, 0, false, false, false, 0, 0, 0, true, 0},
        {"0x12D4 not Jarvel", 0x12D4, 0, false, false, false, 0, 0, 0, false, 0},
        {"Jarvel 0x12D5", 0x12D5, 0, false, false, false, 0, 0, 0, true, 0},
        {"0x12D6 not Jarvel", 0x12D6, 0, false, false, false, 0, 0, 0, false, 0},
        {"Jarvel 0x12D8", 0x12D8, 0, false, false, false, 0, 0, 0, true, 0},
        {"Jarvel 0x12DA", 0x12DA, 0, false, false, false, 0, 0, 0, true, 0},
        {"0x12DB not Jarvel", 0x12DB, 0, false, false, false, 0, 0, 0, false, 0},
        {"Jarvel 0x12DE", 0x12DE, 0, false, false, false, 0, 0, 0, true, 0},
        {"Jarvel 0x18E4", 0x18E4, 0, false, false, false, 0, 0, 0, true, 0},
        {"PCI revision 2", 0x1592, 2, false, false, false, 0, 0, 0, true, 2},
        {"switch part reads the register", 0x1896, 0, false, false, true, 1, 0, 5, true, 5},
        {"switch register 0 beats PCI revision", 0x1896, 3, false, false, true, 1, 0, 0, false, 3},
        {"switch register unreadable", 0x1896, 3, false, false, true, 1, 0, ~0u, false, 3},
        {"switch part without extended flag", 0x1896, 3, false, false, false, 1, 0, 0, true, 3},
        {"QRKM part keeps the PCI revision", 0x1895, 4, false, false, true, 1, 1, 0, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vexa_hw& hw = context->Hw;
        hw.device_id = c.device;
        hw.revision_id = c.pciRevision;
        hw.switch_mode = c.switchMode;
        hw.qrkm_mode = c.qrkmMode;
        adapter->VendorInformation.Revision = c.pciRevision;
        adapter->OpenedDriverless = c.baseDriver ? 1 : 0;
        context->RegistersThroughBaseDriver = c.throughDriver ? 1 : 0;
        adapter->ExtendedFlag = c.extended ? 1 : 0;
        g_failingReads.clear();
        g_reads.clear();
        if (c.switchRevision == ~0u) {
            g_failingReads.insert(VEXA_REG_SWITCH_REVISION);
        } else {
            device.regs[VEXA_REG_SWITCH_REVISION] = c.switchRevision;
        }
        EXPECT_EQ(_KorVexaIsToolsQInCsrs(adapter), c.expected);
        EXPECT_EQ(hw.revision_id, c.revisionAfter);
        const bool switchRule = c.extended && c.switchMode != 0 && c.qrkmMode == 0;
        EXPECT_EQ(g_reads.count(VEXA_REG_SWITCH_REVISION) != 0, switchRule)
            << "only the switch-mode rule reads the register";
    }
}

// Legacy firmware: MAC type 0x70001 up to firmware 1.16, MAC type 0x70002 up to 1.14 and
// 1.15.0/1.15.1; never on other majors or on MAC type 0x70003.
TEST_F(VexaModuleFake, LegacyFirmwareThresholds) {
    struct Case {
        KOR_MAC_TYPE mac;
        uint8_t major, minor, patch;
        uint8_t legacy;
    };
    const Case cases[] = {
        {KOR_MAC_TYPE_VEXA, 1, 0, 0, 1},      {KOR_MAC_TYPE_VEXA, 1, 16, 9, 1},
        {KOR_MAC_TYPE_VEXA, 1, 17, 0, 0},     {KOR_MAC_TYPE_VEXA, 2, 0, 0, 0},
        {KOR_MAC_TYPE_VEXA, 0, 5, 0, 0},      {KOR_MAC_TYPE_VEXA_VQA, 1, 14, 200, 1},
        {KOR_MAC_TYPE_VEXA_VQA, 1, 15, 0, 1}, {KOR_MAC_TYPE_VEXA_VQA, 1, 15, 1, 1},
        {KOR_MAC_TYPE_VEXA_VQA, 1, 15, 2, 0}, {KOR_MAC_TYPE_VEXA_VQA, 1, 16, 0, 0},
        {KOR_MAC_TYPE_VEXA_VQA, 4, 40, 5, 0}, {KOR_MAC_TYPE_VEXA_VQF, 1, 0, 0, 0},
        {KOR_MAC_TYPE_VEXA_VQF, 1, 15, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mac << std::dec << " FW " << (int)c.major << "."
                                        << (int)c.minor << "." << (int)c.patch);
        adapter->MacType = c.mac;
        context->Hw.fw_version[0] = 9;  // the branch is not looked at
        context->Hw.fw_version[1] = c.major;
        context->Hw.fw_version[2] = c.minor;
        context->Hw.fw_version[3] = c.patch;
        context->LegacyFirmware = 1 - c.legacy;
        _KorVexaSetInternalFlags(adapter);
        EXPECT_EQ(context->LegacyFirmware, c.legacy);
    }
}

// The firmware mode: the code in register 0x83048 bits 23:16 first, then the rollback and
// mode-6 bits of 0xB6134; modes 1, 2, 4 and 6 count as recovery.
TEST_F(VexaModuleFake, FirmwareModeCodes) {
    struct Case {
        uint32_t modeRegister;
        uint32_t stateRegister;
        uint32_t mode;
    };
    const Case cases[] = {
        {0x00000000, 0x0, 0}, {0x000B0000, 0x0, 1}, {0x00300000, 0x0, 1}, {0x000C0000, 0x0, 2},
        {0x00310000, 0x0, 2}, {0x00330000, 0x0, 4}, {0x00320000, 0x0, 0}, {0xFF00FFFF, 0x0, 0},
        {0x0B000000, 0x0, 0}, {0xFF0BFFFF, 0x0, 1}, {0x00000000, 0x4, 5}, {0x00000000, 0x2, 6},
        {0x00000000, 0x6, 5}, {0x00000000, 0x1, 0}, {0x000B0000, 0x4, 1}, {0x00200000, 0x2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.modeRegister << " / " << c.stateRegister);
        device.regs[VEXA_REG_FW_MODE] = c.modeRegister;
        device.regs[VEXA_REG_FW_STATE] = c.stateRegister;
        uint32_t mode = 0xEE;
        EXPECT_EQ(_KorVexaGetFirmwareMode(handle(), &mode), KOR_SUCCESS);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(_KorVexaIsInRecoveryMode(handle()), c.mode != 0 && c.mode != 5);
    }
    EXPECT_NE(_KorVexaGetFirmwareMode(handle(), nullptr), KOR_SUCCESS);
}

// Firmware status: 1 until the admin queue was first started, then 0 while it runs.
TEST_F(VexaModuleFake, FirmwareStatusFollowsTheAdminQueueFlags) {
    InstallSlots();
    struct Case {
        uint8_t initDone, ready;
        uint32_t status;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{0, 1, 1}, Case{1, 1, 0}, Case{1, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << "done " << (int)c.initDone << " ready " << (int)c.ready);
        context->AdminQInitDone = c.initDone;
        context->AdminQReady = c.ready;
        uint32_t status = 0xEE;
        EXPECT_EQ(_KorVexaGetFirmwareStatus(handle(), &status), KOR_SUCCESS);
        EXPECT_EQ(status, c.status);
        bool viaSlot = c.status == 0;
        EXPECT_EQ(KorGetFirmwareStatus(handle(), &viaSlot), KOR_SUCCESS);
        EXPECT_EQ(viaSlot, c.status != 0);
    }
}

// An admin queue that already runs is refused before anything is read; an adapter without
// any of the flags 31..28 is refused as well. Neither changes the queue's sizes.
TEST_F(VexaModuleFake, AdminQueueStartRefusals) {
    context->Hw.adminq.send_entry_count = 32;
    context->Hw.adminq.recv_entry_count = 32;
    context->AdminQReady = 1;
    EXPECT_EQ(_KorVexaInitializeAdminQ(handle(), 64), 0xC86A0A01);
    EXPECT_EQ(context->AdminQReady, 1);
    for (uint32_t flags : {0x00000000u, 0x0FFFFFFFu}) {
        SCOPED_TRACE(testing::Message() << std::hex << flags);
        context->AdminQReady = 0;
        adapter->InitFlags = flags;
        EXPECT_EQ(_KorVexaInitializeAdminQ(handle(), 64), 0xC86A0A00);
        EXPECT_EQ(context->AdminQReady, 0);
        EXPECT_EQ(context->AdminQInitDone, 0);
    }
    EXPECT_EQ(g_reads.count(VEXA_REG_GLNVM_ULD), 0u) << "no readiness read";
    EXPECT_EQ(context->Hw.adminq.send_entry_count, 32);
    EXPECT_EQ(context->Hw.adminq.recv_entry_count, 32);
}

// Firmware readiness: ordinary devices need bits 10:0 all set or exactly 0x3FF; switch-mode
// and QRKM devices exactly 0x1BFF. Ready firmware is read once and the queue is built (here
// it cannot be: no DMA memory, so both queue lengths are cleared); unready firmware is read a
// hundred times, 100 ms apart.
TEST_F(VexaModuleFake, FirmwareReadinessPerDeviceKind) {
    struct Case {
        const char* name;
        uint8_t switchMode, qrkmMode;
        uint32_t value;
        bool ready;
    };
    const Case cases[] = {
        {"ordinary, 0x3FF", 0, 0, 0x3FF, true},   {"ordinary, 0x7FF", 0, 0, 0x7FF, true},
        {"ordinary, 0xFFFF", 0, 0, 0xFFFF, true}, {"ordinary, 0x1BFF", 0, 0, 0x1BFF, false},
        {"ordinary, 0x3FE", 0, 0, 0x3FE, false},  {"ordinary, 0x0FF", 0, 0, 0x0FF, false},
        {"switch, 0x1BFF", 1, 0, 0x1BFF, true},   {"switch, 0x3FF", 1, 0, 0x3FF, false},
        {"switch, 0x7FF", 1, 0, 0x7FF, false},    {"QRKM, 0x1BFF", 0, 1, 0x1BFF, true},
        {"QRKM, 0x3FF", 0, 1, 0x3FF, false},      {"switch, 0x3BFF", 1, 1, 0x3BFF, false},
    };
    adapter->InitFlags = 0x80000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context->Hw.switch_mode = c.switchMode;
        context->Hw.qrkm_mode = c.qrkmMode;
        device.regs[VEXA_REG_GLNVM_ULD] = c.value;
        g_reads.clear();
        device.writes.clear();
        const uint64_t before = NowMs();
        EXPECT_EQ(_KorVexaInitializeAdminQ(handle(), 16), 0xC86A0A00);
        EXPECT_EQ(context->Hw.adminq.send_entry_count, 16);
        EXPECT_EQ(context->Hw.adminq.recv_entry_count, 16);
        EXPECT_EQ(g_reads[VEXA_REG_GLNVM_ULD], c.ready ? 1 : 100);
        EXPECT_EQ(device.writes.count(VEXA_REG_ADMIN_SQ_LEN) != 0, c.ready);
        EXPECT_EQ(device.writes.count(VEXA_REG_ADMIN_RQ_LEN) != 0, c.ready);
        if (c.ready) {
            EXPECT_EQ(device.regs[VEXA_REG_ADMIN_SQ_LEN], 0u);
            EXPECT_EQ(device.regs[VEXA_REG_ADMIN_RQ_LEN], 0u);
        } else {
            EXPECT_GE(NowMs() - before, 9900u) << "99 waits of 100 ms";
        }
        EXPECT_EQ(context->AdminQReady, 0);
    }
}

// The firmware version text, with "DBG" when register 0x75750 bit 0 marks a debug firmware;
// a refused version command leaves the text empty.
TEST_F(VexaModuleFake, FirmwareVersionText) {
    device.firmware = VersionAnswer({0, 4, 40, 5}, {0, 1, 7, 11});
    char text[KOR_VEXA_FW_VERSION_TEXT_SIZE];
    memset(text, 'x', sizeof text);
    ASSERT_EQ(_KorVexaGetFirmwareVersion(handle(), text), KOR_SUCCESS);
    EXPECT_STREQ(text, "FW:4.40 API:1.7.11 ");
    device.regs[VEXA_REG_FLASH_ACCESS] = 0x3;
    ASSERT_EQ(_KorVexaGetFirmwareVersion(handle(), text), KOR_SUCCESS);
    EXPECT_STREQ(text, "FW:4.40 API:1.7.11 DBG");
    // The widest values still fit the 64-byte buffer.
    device.firmware = VersionAnswer({255, 255, 255, 255}, {255, 255, 255, 255});
    ASSERT_EQ(_KorVexaGetFirmwareVersion(handle(), text), KOR_SUCCESS);
    EXPECT_STREQ(text, "FW:255.255 API:255.255.255 DBG");

    device.firmware = [](vexa_aq_desc& d, std::vector<uint8_t>&) { d.retval = 5; };
    memset(text, 'x', sizeof text);
    EXPECT_EQ(_KorVexaGetFirmwareVersion(handle(), text), 0xC86A0A02);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(_KorVexaGetFirmwareVersion(handle(), nullptr), KOR_INVALID_PARAMETER);
}

// The firmware API check refuses only a newer major version (warning status 0x886A1027); the
// minor version is not checked; a failed version read is returned as it came.
TEST_F(VexaModuleFake, FirmwareApiCheck) {
    struct Case {
        uint8_t macType;
        uint8_t major, minor;
        KOR_STATUS expected;
    };
    const Case cases[] = {
        {2, 2, 0, 0x886A1027},  {3, 2, 0, 0x886A1027},  {2, 3, 9, 0x886A1027},  {3, 1, 9, KOR_SUCCESS},
        {2, 1, 9, KOR_SUCCESS}, {2, 1, 0, KOR_SUCCESS}, {2, 0, 0, KOR_SUCCESS}, {3, 1, 255, KOR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "MAC " << (int)c.macType << " API " << (int)c.major << "." << (int)c.minor);
        context->Hw.mac_type = c.macType;
        device.firmware = VersionAnswer({0, 4, 40, 5}, {0, c.major, c.minor, 0});
        EXPECT_EQ(_KorVexaCheckFwApiSupport(handle()), c.expected);
    }
    device.firmware = [](vexa_aq_desc& d, std::vector<uint8_t>&) { d.retval = 14; };
    EXPECT_EQ(_KorVexaCheckFwApiSupport(handle()), 0xC86A0A02);
}

// The identification LED: on, the wait, off; a refused first command skips the wait and the
// second; a refused second command is reported too. No port record or handle: refused.
TEST_F(VexaModuleFake, BlinkAdapterLed) {
    struct Case {
        const char* name;
        uint32_t seconds;
        int failCommand;  // 1 or 2: that LED command is refused, 0 none
        KOR_STATUS expected;
        size_t commands;
        uint64_t waitedMs;
    };
    const Case cases[] = {
        {"0 seconds", 0, 0, KOR_SUCCESS, 2, 0},
        {"3 seconds", 3, 0, KOR_SUCCESS, 2, 3000},
        {"first refused", 3, 1, 0xC86A0A03, 1, 0},
        {"second refused", 2, 2, 0xC86A0A03, 2, 2000},
    };
    InstallSlots();
    for (const Case& c : cases) {
        for (bool viaSlot : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (viaSlot ? " (slot)" : ""));
            device.commands.clear();
            int seen = 0;
            device.firmware = [&](vexa_aq_desc& d, std::vector<uint8_t>&) {
                if (++seen == c.failCommand)
                    d.retval = 5;
            };
            const uint64_t before = NowMs();
            const KOR_STATUS status =
                viaSlot ? KorBlinkAdapterLed(handle(), c.seconds, 0) : _KorVexaBlinkAdapterLed(handle(), c.seconds);
            const uint64_t waited = NowMs() - before;
            EXPECT_EQ(status, c.expected) << std::hex << status;
            ASSERT_EQ(device.commands.size(), c.commands);
            EXPECT_EQ(device.commands[0].opcode, 0x06E9);
            EXPECT_EQ(vexa_desc_get8(&device.commands[0], 18), 0) << "on";
            if (c.commands > 1) {
                EXPECT_EQ(device.commands[1].opcode, 0x06E9);
                EXPECT_EQ(vexa_desc_get8(&device.commands[1], 18), 1) << "off";
            }
            EXPECT_GE(waited, c.waitedMs);
            EXPECT_LT(waited, c.waitedMs + 500) << "no further wait";
        }
    }
    context->Hw.port_info = nullptr;
    device.commands.clear();
    EXPECT_EQ(_KorVexaBlinkAdapterLed(handle(), 1), 0xC86A2014);
    EXPECT_TRUE(device.commands.empty());
    context->Hw.port_info = port;
    EXPECT_EQ(_KorVexaBlinkAdapterLed(nullptr, 1), KOR_INVALID_ADAPTER_HANDLE);
}

// The module-EEPROM command of an I2C byte: a device address below 5 is a page of the module
// EEPROM at 0xA0, any other is the bus address itself on page 0; writes carry bit 15 and the
// byte. Legacy firmware sends the I2C command with the address unchanged.
TEST_F(VexaModuleFake, I2CByteAddressOrPage) {
    struct Case {
        uint8_t device;
        bool write;
        uint16_t bus;   // bytes 18-19 of the module-EEPROM command
        uint16_t page;  // bytes 22-23
    };
    const Case cases[] = {
        {0, false, 0x0050, 0x0000}, {2, false, 0x0050, 0x0200},    {4, false, 0x0050, 0x0400},
        {5, false, 0x0002, 0x0000}, {0xA0, false, 0x0050, 0x0000}, {0xA2, false, 0x0051, 0x0000},
        {2, true, 0x8050, 0x0200},  {0xA2, true, 0x8051, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "device 0x" << std::hex << (int)c.device << (c.write ? " write" : " read"));
        device.commands.clear();
        device.buffers.clear();
        device.firmware = [](vexa_aq_desc& d, std::vector<uint8_t>& data) {
            if (d.opcode == 0x06EE)
                data[0] = 0x5A;
        };
        uint8_t value = 0;
        const KOR_STATUS status = c.write ? _KorVexaWriteI2CByte(handle(), 0x7F, c.device, 0xC3)
                                          : _KorVexaReadI2CByte(handle(), 0x7F, c.device, &value);
        ASSERT_EQ(status, KOR_SUCCESS);
        ASSERT_EQ(device.commands.size(), 1u);
        const vexa_aq_desc& d = device.commands[0];
        EXPECT_EQ(d.opcode, 0x06EE);
        EXPECT_EQ(vexa_desc_get8(&d, 16), 0) << "logical port 0";
        EXPECT_EQ(vexa_desc_get8(&d, 17), 0) << "without the valid flag";
        EXPECT_EQ(vexa_desc_get16(&d, 18), c.bus);
        EXPECT_EQ(vexa_desc_get16(&d, 20), 0x7F);
        EXPECT_EQ(vexa_desc_get16(&d, 22), c.page);
        EXPECT_EQ(d.datalen, 1);
        if (c.write) {
            ASSERT_EQ(device.buffers[0].size(), 1u);
            EXPECT_EQ(device.buffers[0][0], 0xC3);
        } else {
            EXPECT_EQ(value, 0x5A);
        }
    }
    // Legacy firmware: the cage's I2C command carries the address as given, even below 5.
    context->LegacyFirmware = 1;
    device.commands.clear();
    uint8_t value = 0;
    ASSERT_EQ(_KorVexaReadI2CByte(handle(), 0x10, 2, &value), KOR_SUCCESS);
    ASSERT_EQ(device.commands.size(), 1u);
    EXPECT_EQ(device.commands[0].opcode, 0x06E2);
    EXPECT_EQ(vexa_desc_get8(&device.commands[0], 26), 2);
    EXPECT_EQ(vexa_desc_get8(&device.commands[0], 22), 0x10);
    // A refused command gives 0xC86A0A02; no output pointer gives 1 without a command.
    context->LegacyFirmware = 0;
    device.firmware = [](vexa_aq_desc& d, std::vector<uint8_t>&) { d.retval = 5; };
    EXPECT_EQ(_KorVexaReadI2CByte(handle(), 0, 0xA0, &value), 0xC86A0A02);
    EXPECT_EQ(_KorVexaWriteI2CByte(handle(), 0, 0xA0, 1), 0xC86A0A02);
    device.commands.clear();
    EXPECT_EQ(_KorVexaReadI2CByte(handle(), 0, 0xA0, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_TRUE(device.commands.empty());
}

// The bring-up's first steps: missing record or handle pointer, the "do nothing" flags, an
// invalid handle, and a function the family does not know, which leaves no context behind.
TEST_F(VexaModuleFake, BringUpRefusalsBeforeTheContextIsKept) {
    KOR_DEVICE record = {};
    KOR_DEVICE_LOCATION location = {};
    KOR_ADAPTER_HANDLE h = handle();
    // The fixture's context belongs to the fixture; the bring-up gets a clean record.
    KOR_FREE(port);
    KOR_FREE(context);
    context = nullptr;
    adapter->ModuleContext = nullptr;
    adapter->MacType = 0;
    adapter->InitFlags = 0;
    EXPECT_EQ(_KorVexaInitializeAdapter(location, nullptr, &h, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorVexaInitializeAdapter(location, &record, nullptr, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorVexaInitializeAdapter(location, &record, &h, 0x2), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorVexaInitializeAdapter(location, &record, &h, 0x80000004), KOR_INVALID_PARAMETER);
    KOR_ADAPTER_HANDLE bad = &record;
    EXPECT_EQ(_KorVexaInitializeAdapter(location, &record, &bad, 0), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_EQ(adapter->ModuleContext, nullptr);

    struct Case {
        uint16_t vendor, device;
    };
    for (const Case& c : {Case{0x1234, 0x1592}, Case{KOR_MAKER_VENDOR_ID, 0x1521}, Case{KOR_MAKER_VENDOR_ID, 0x12D4}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << ":" << c.device);
        const int64_t before = vexatest::OutstandingAllocations();
        adapter->VendorInformation.VendorId = c.vendor;
        adapter->VendorInformation.DeviceId = c.device;
        EXPECT_EQ(_KorVexaInitializeAdapter(location, &record, &h, 0x60000000), KOR_ADAPTER_INITIALIZATION_FAILED);
        EXPECT_EQ(adapter->MacType, 0u);
        EXPECT_EQ(adapter->ModuleContext, nullptr);
        EXPECT_EQ(vexatest::OutstandingAllocations(), before) << "the context was freed";
        EXPECT_TRUE(g_reads.empty()) << "no register was touched";
    }
}

// Classification: shared-code MAC types 1..6 map to the three adapter MAC types; ids outside
// the family table and foreign vendors give 0 whatever the other header fields hold.
TEST(VexaClassificationTable, SharedMacTypeToAdapterMacType) {
    struct Case {
        uint16_t vendor, device;
        KOR_MAC_TYPE expected;
    };
    const Case cases[] = {
        {KOR_MAKER_VENDOR_ID, 0x1590, KOR_MAC_TYPE_VEXA},      // 1
        {KOR_MAKER_VENDOR_ID, 0x1888, KOR_MAC_TYPE_VEXA},      // 1
        {KOR_MAKER_VENDOR_ID, 0x1593, KOR_MAC_TYPE_VEXA_VQA},  // 2
        {KOR_MAKER_VENDOR_ID, 0x159B, KOR_MAC_TYPE_VEXA_VQA},  // 2
        {KOR_MAKER_VENDOR_ID, 0x12DE, KOR_MAC_TYPE_VEXA_VQF},  // 3
        {KOR_MAKER_VENDOR_ID, 0x1894, KOR_MAC_TYPE_VEXA},      // 4
        {KOR_MAKER_VENDOR_ID, 0x1896, KOR_MAC_TYPE_VEXA},      // 4, switch mode
        {KOR_MAKER_VENDOR_ID, 0x0DBD, KOR_MAC_TYPE_VEXA},      // 5
        {KOR_MAKER_VENDOR_ID, 0x579B, KOR_MAC_TYPE_VEXA},      // 6
        {KOR_MAKER_VENDOR_ID, 0x1594, 0},
        {KOR_MAKER_VENDOR_ID, 0x12D4, 0},
        {KOR_MAKER_VENDOR_ID, 0x0000, 0},
        {0x0000, 0x1592, 0},
        {0xFFFF, 0x12D3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << ":" << c.device);
        uint8_t header[64];
        memset(header, 0xFF, sizeof header);  // subsystem ids and revision do not matter
        header[0] = (uint8_t)c.vendor;
        header[1] = (uint8_t)(c.vendor >> 8);
        header[2] = (uint8_t)c.device;
        header[3] = (uint8_t)(c.device >> 8);
        EXPECT_EQ(_KorVexaGetMacTypeFromPci(header), c.expected);
        EXPECT_EQ(_KorVexaIsDeviceFromPci(header), c.expected != 0);
    }
    EXPECT_EQ(_KorVexaGetMacTypeFromPci(nullptr), 0u);
}

// ---- Bring-up roads on a simulated host -----------------------------------------------------------

using vexatest::kUpdateFlags;
using vexatest::Location;
using vexatest::VexaFunction;

class VexaBringUpRoads : public vexatest::VexaHost {
protected:
    // Captures the module's trace lines while `body` runs.
    template <typename Body>
    std::string Traced(Body body) {
        lumora_test::TempDir logDir;
        const std::string path = logDir.str() + "/trace.log";
        EXPECT_EQ(KorOpenDebugLogFile(path.c_str()), 0u);
        KorSetDebugPrintMask(KOR_VEXA_TRACE_ENTRY | KOR_VEXA_TRACE_ERROR);
        body();
        KorSetDebugPrintMask(0);
        KorCloseDebugLogFile();
        return lumora_test::readFile(path);
    }
};

// Init flags 0 open the adapter for identification only: no shared code, no admin queue, the
// PF number from register 0x9E880, and the admin queue refused on request.
TEST_F(VexaBringUpRoads, IdentificationOnlyTakesThePfFromTheRegister) {
    StartHost({VexaFunction(0xA5, 5, 0x1592), VexaFunction(0xA6, 3, 0x12D3)});
    for (uint8_t function : {5, 3}) {
        SCOPED_TRACE(testing::Message() << "PF " << (int)function);
        KOR_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(KorInitializeAdapter(Location(function == 5 ? 0xA5 : 0xA6, function), nullptr, &handle, 0),
                  KOR_SUCCESS);
        KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->Hw.pf_id, function);
        EXPECT_EQ(context->AdminQReady, 0);
        EXPECT_EQ(context->AdminQInitDone, 0);
        EXPECT_EQ(context->Hw.txrx_init, 0);
        EXPECT_EQ(context->Hw.skip_init_reset, 1);
        EXPECT_EQ(context->Hw.tools_aq_nvm, 0);
        EXPECT_EQ(context->Hw.fw_build, 0u) << "the firmware was not asked";
        bool notReady = false;
        EXPECT_EQ(KorGetFirmwareStatus(handle, &notReady), KOR_SUCCESS);
        EXPECT_TRUE(notReady);
        EXPECT_EQ(_KorVexaInitializeAdminQ(handle, 32), 0xC86A0A00) << "zero-init adapter";
        EXPECT_EQ(context->AdminQReady, 0);
        ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        EXPECT_EQ(vexatest::OutstandingAllocations(), allocations_);
    }
}

// A blank flash skips the shared code and the transmit/receive set-up even with bit 31; the
// PF number then comes from the register, and the flash access mode tells blank (4) from
// globally blank (5, MAC type 0x70003 only).
TEST_F(VexaBringUpRoads, BlankFlashSkipsTheSharedCodeAndTxRx) {
    struct Case {
        uint8_t bus, function;
        uint16_t deviceId;
        int64_t blank;
        uint32_t accessMode;
    };
    const Case cases[] = {
        {0xA1, 2, 0x12D3, 1, 4},
        {0xA4, 1, 0x12D3, 2, 5},
        // On the other MAC types a global blank flash shows in that the SPI controller cannot
        // read the flash.
        {0xA6, 0, 0x1592, 2, 5},
    };
    std::vector<nlohmann::json> functions;
    for (const Case& c : cases)
        functions.push_back(VexaFunction(c.bus, c.function, c.deviceId, {{"blank_flash", c.blank}}));
    // Transmit/receive needs the tool driver: the access layer refuses bit 31 in driverless mode.
    StartToolDriverHost(functions);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " blank " << c.blank);
        KOR_ADAPTER_HANDLE handle = nullptr;
        const uint32_t flags = kUpdateFlags | 0x80000000u;
        ASSERT_EQ(KorInitializeAdapter(Location(c.bus, c.function), nullptr, &handle, flags), KOR_SUCCESS);
        KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->BlankFlash, 1);
        EXPECT_EQ(_KorVexaGetFlashAccessMode(handle), c.accessMode);
        EXPECT_EQ(context->AdminQReady, 0);
        EXPECT_EQ(context->AdminQInitDone, 0);
        EXPECT_EQ(context->Hw.txrx_init, 0);
        EXPECT_EQ(context->Hw.skip_init_reset, 1);
        EXPECT_EQ(context->Hw.pf_id, c.function);
        EXPECT_EQ(context->Hw.fw_build, 0u) << "vexa_init_hw did not run";
        EXPECT_EQ(context->TxControl, nullptr) << "no Tx/Rx set-up";
        EXPECT_NE(_KorGetAdapterFromHandle(handle)->InitFlags & 0x80000000u, 0u) << "bit 31 kept";
        ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        EXPECT_EQ(vexatest::OutstandingAllocations(), allocations_);
    }
}

// Switch-mode and QRKM devices lose bit 31 of the adapter's flags at bring-up, so they never
// get the transmit/receive set-up; the caller's flags otherwise stay.
TEST_F(VexaBringUpRoads, SwitchModeDevicesLoseTxRx) {
    StartToolDriverHost({VexaFunction(0xA1, 0, 0x1896), VexaFunction(0xA2, 0, 0x188F), VexaFunction(0xA3, 0, 0x1592)});
    struct Case {
        uint8_t bus;
        bool switchOrQrkm;
    };
    for (const Case& c : {Case{0xA1, true}, Case{0xA2, true}, Case{0xA3, false}}) {
        SCOPED_TRACE(testing::Message() << "bus " << std::hex << (int)c.bus);
        KOR_ADAPTER_HANDLE handle = nullptr;
        std::string log;
        KOR_STATUS status = 0;
        // The reduced flag keeps the Tx/Rx set-up itself out, so that only the flag decision
        // is looked at.
        const uint32_t flags = kUpdateFlags | 0x80000000u | 0x00100000u;
        log = Traced([&] { status = KorInitializeAdapter(Location(c.bus, 0), nullptr, &handle, flags); });
        ASSERT_EQ(status, KOR_SUCCESS) << std::hex << status;
        const KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
        const KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
        EXPECT_EQ(adapter->InitFlags & 0x80000000u, c.switchOrQrkm ? 0u : 0x80000000u);
        EXPECT_EQ(adapter->InitFlags & ~0x80000000u, flags & ~0x80000000u);
        EXPECT_EQ(context->Hw.txrx_init, c.switchOrQrkm ? 0 : 1);
        EXPECT_EQ(log.find("Disabling Tx/Rx init flag for QRKM and switch mode\n") != std::string::npos,
                  c.switchOrQrkm);
        ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        EXPECT_EQ(vexatest::OutstandingAllocations(), allocations_);
    }
}

// With the tool driver the normal admin queue can carry the NVM work: 0x10000000 beside
// 0x40000000 keeps EEPROM/NVM access there, so neither the tools-queue switch nor its
// register decision happens, while 0x40000000 alone switches and (revision 2) takes the
// mailbox. Both widen the flags to the EEPROM bit as well.
TEST_F(VexaBringUpRoads, KeepNormalQueueFlagStopsTheToolsQueueSwitch) {
    StartToolDriverHost({VexaFunction(0xAE, 0, 0x1592)});
    struct Case {
        uint32_t flags;
        uint32_t initFlags;
        uint8_t toolsAqNvm;
        uint8_t inCsr;
    };
    for (const Case& c : {Case{0x40000000, 0x60000000, 1, 1}, Case{0x50000000, 0x70000000, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags);
        KOR_ADAPTER_HANDLE handle = nullptr;
        KOR_STATUS status = 0;
        const std::string log =
            Traced([&] { status = KorInitializeAdapter(Location(0xAE, 0), nullptr, &handle, c.flags); });
        ASSERT_EQ(status, KOR_SUCCESS) << std::hex << status;
        const KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
        EXPECT_EQ(_KorGetAdapterFromHandle(handle)->InitFlags, c.initFlags);
        EXPECT_EQ(context->Hw.tools_aq_nvm, c.toolsAqNvm);
        EXPECT_EQ(context->Hw.tools_q_in_csr, c.inCsr);
        EXPECT_EQ(context->AdminQReady, 1);
        EXPECT_EQ(log.find("Switch to Tools AQ for EEPROM/NVM access\n") != std::string::npos, c.toolsAqNvm != 0);
        EXPECT_EQ(log.find("Revision ID is more or equal to 1, Tools Queue in CSR \n") != std::string::npos,
                  c.inCsr != 0);
        ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        EXPECT_EQ(vexatest::OutstandingAllocations(), allocations_);
    }
}

// The explicit admin-queue start over the DMA rings: success sets both flags, a second start
// is refused with nothing changed, and the shutdown leaves the queue "initialised once".
TEST_F(VexaBringUpRoads, AdminQueueStartsOnceOverTheRings) {
    StartToolDriverHost({RingFunction(0xAE, 0, {{"blank_flash", 1}})});
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(KorInitializeAdapter(Location(0xAE, 0), nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(context->Hw.tools_q_in_csr, 0);
    ASSERT_EQ(context->AdminQReady, 0);
    uint32_t status = 0;
    EXPECT_EQ(_KorVexaGetFirmwareStatus(handle, &status), KOR_SUCCESS);
    EXPECT_EQ(status, 1u);

    ASSERT_EQ(KorInitializeAdminQ(handle, 16), KOR_SUCCESS);
    EXPECT_EQ(context->AdminQReady, 1);
    EXPECT_EQ(context->AdminQInitDone, 1);
    EXPECT_EQ(context->Hw.adminq.send_entry_count, 16);
    EXPECT_EQ(context->Hw.fw_build, hostsim::vexa::kFwBuild) << "the alive check asked the version";
    EXPECT_EQ(_KorVexaGetFirmwareStatus(handle, &status), KOR_SUCCESS);
    EXPECT_EQ(status, 0u);

    EXPECT_EQ(KorInitializeAdminQ(handle, 8), 0xC86A0A01);
    EXPECT_EQ(context->AdminQReady, 1);
    EXPECT_EQ(context->Hw.adminq.send_entry_count, 16) << "the refused start changed nothing";

    EXPECT_EQ(KorShutdownAdminQ(handle), KOR_SUCCESS);
    EXPECT_EQ(context->AdminQReady, 0);
    EXPECT_EQ(context->AdminQInitDone, 1);
    EXPECT_EQ(_KorVexaGetFirmwareStatus(handle, &status), KOR_SUCCESS);
    EXPECT_EQ(status, 1u);
    ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
    EXPECT_EQ(vexatest::OutstandingAllocations(), allocations_);
}

// Entry counts for the admin queue and a control queue are bounded by the rings' 10-bit
// length field: a larger count (also one whose low 16 bits would look small) is refused
// before the queue record changes, and the largest count that fits starts the queue.
TEST_F(VexaBringUpRoads, QueueEntryCountsAboveTheLengthFieldAreRefused) {
    StartToolDriverHost({RingFunction(0xAE, 0, {{"blank_flash", 1}})});
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(KorInitializeAdapter(Location(0xAE, 0), nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(context->AdminQReady, 0);
    const uint16_t sendCount = context->Hw.adminq.send_entry_count;
    const int64_t before = vexatest::OutstandingAllocations();
    for (uint32_t entries : {0x400u, 0x10001u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(testing::Message() << std::hex << entries);
        EXPECT_EQ(_KorVexaInitializeAdminQ(handle, entries), KOR_INVALID_PARAMETER);
        EXPECT_EQ(context->AdminQReady, 0);
        EXPECT_EQ(context->Hw.adminq.send_entry_count, sendCount) << "the record is left alone";
        uint32_t controlEntries = entries;
        EXPECT_EQ(KorInitializeControlQ(handle, 5, &controlEntries), KOR_INVALID_PARAMETER);
        EXPECT_EQ(context->ControlQRunning[5], 0);
        EXPECT_EQ(vexatest::OutstandingAllocations(), before) << "nothing allocated";
    }
    ASSERT_EQ(_KorVexaInitializeAdminQ(handle, 0x3FF), KOR_SUCCESS);
    EXPECT_EQ(context->Hw.adminq.send_entry_count, 0x3FF);
    EXPECT_EQ(KorShutdownAdminQ(handle), KOR_SUCCESS);
    ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
    EXPECT_EQ(vexatest::OutstandingAllocations(), allocations_);
}

// The send ring's head register as the critical firmware leaves it: the shared code polls it
// 100,000 times per command, each poll with a delay through the tool driver. The first poll of
// each attempt cuts the attempt's poll limit to 100, which keeps ten attempts affordable; what
// ends each attempt (no write-back, the critical bit in the ring's length register) stays the
// simulated adapter's.
decltype(KOR_ADAPTER_OPERATIONS::ReadMacRegister32) g_simulatedRead = nullptr;
KOR_VEXA_ADAPTER_INTERFACE* g_pollContext = nullptr;
constexpr uint32_t kShortPollLimit = 100;
KOR_STATUS ShortPollRead(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    vexa_ctl_q_info& queue = g_pollContext->Hw.adminq;
    if (queue.sq.reg_head != 0 && offset == queue.sq.reg_head && queue.send_poll_limit > kShortPollLimit) {
        queue.send_poll_limit = kShortPollLimit;
    }
    return g_simulatedRead(handle, offset, value);
}

// Ten critical firmware answers to the alive check: each attempt takes the queue down, waits
// and retries; after the tenth the start fails with the last shared-code status, -105.
TEST_F(VexaBringUpRoads, TenCriticalAnswersEndTheAdminQueueStart) {
    StartToolDriverHost({RingFunction(0xAE, 0, {{"blank_flash", 1}, {"fw_critical", 1}})});
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(KorInitializeAdapter(Location(0xAE, 0), nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    ASSERT_NE(context, nullptr);
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    g_pollContext = context;
    g_simulatedRead = adapter->Operations.ReadMacRegister32;
    adapter->Operations.ReadMacRegister32 = ShortPollRead;
    const int64_t beforeStart = vexatest::OutstandingAllocations();
    KOR_STATUS status = 0;
    const uint64_t before = KorGetTimeStamp();
    const std::string log = Traced([&] { status = KorInitializeAdminQ(handle, 16); });
    EXPECT_EQ(status, 0xC86A0A00);
    EXPECT_GE(KorGetTimeStamp() - before, 10 * 100'000'000ull) << "ten waits of 100 ms";
    EXPECT_EQ(context->AdminQReady, 0);
    EXPECT_EQ(context->AdminQInitDone, 0);
    for (int attempt = 1; attempt <= 10; ++attempt) {
        const std::string line =
            "FW critical error while checking Admin Queue. Retry " + std::to_string(attempt) + "...\n";
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(log.find("Retry 11..."), std::string::npos);
    EXPECT_NE(log.find("ERROR: Failed to initialize Admin Queue (HW status: 0xffffff97)\n"), std::string::npos) << log;
    EXPECT_EQ(vexatest::OutstandingAllocations(), beforeStart) << "every attempt's rings were given back";
    adapter->Operations.ReadMacRegister32 = g_simulatedRead;
    ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
    EXPECT_EQ(vexatest::OutstandingAllocations(), allocations_);
}

}  // namespace
