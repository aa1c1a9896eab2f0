// Gigabit virtual functions through the public calls: gqn switches SR-IOV on and lists its
// virtual functions; a virtual function opens from its listed location over the register BAR
// its parent's SR-IOV capability places, reaches only the registers of its map, takes its
// address from its parent, its reset and mailbox answers from the parent's driver, and passes
// the family's PF-to-VF mailbox echo.
#include <gtest/gtest.h>

#include <cstring>

#include "brun.h"
#include "brun_diagnostics.h"
#include "kernel/tool_driver.h"
#include "kor_generic_services.h"
#include "kor_pci.h"
#include "kor_vf_parent.h"
#include "model/vosk/vosk_eeprom_image.h"
#include "model/vosk/vosk_vf.h"
#include "private/tremix_i_vf.h"
#include "shared/gemlo_vf.h"
#include "test_tremix_diag_node_fixture.h"

namespace tremix_vf_test {

using namespace tremixtest;

constexpr uint16_t kGqn = 0x10C9;
constexpr uint16_t kGqnVf = 0x10CA;
constexpr uint16_t kGqai = 0x1521;
constexpr uint32_t kVfs = 2;
// The virtual function most tests open, and its function on the host (routing id 0x80 + 2).
constexpr uint32_t kVf = 1;
constexpr const char* kVfHostLocation = "0000:18:10.2";
// Start runs the hardware set-up (the reset handshake) with this flag.
constexpr uint32_t kHardwareInitFlag = 0x01000000;

nlohmann::json GqnWithVfs(uint32_t vfs = kVfs) {
    nlohmann::json pf = TremixFunction(kBus, kGqn);
    pf["sriov_vfs"] = vfs;
    return pf;
}

class TremixVf : public TremixDiagNode {
protected:
    void OpenParent(bool toolDriver = true, std::vector<nlohmann::json> extra = {}) {
        extra.insert(extra.begin(), GqnWithVfs());
        ASSERT_NO_FATAL_FAILURE(Start(toolDriver, extra));
        ASSERT_EQ(Open(0, &pf_), KOR_SUCCESS);
    }
    void EnableAndScan() {
        ASSERT_EQ(KorEnableVirtualDevices(pf_, kVfs, true), KOR_SUCCESS);
        count_ = 0;
        ASSERT_EQ(KorScanVirtualDevices(pf_, vfs_, &count_), KOR_SUCCESS);
        ASSERT_EQ(count_, kVfs);
    }
    hostsim::Function& HostVf() { return *host().function(*hostsim::PciLocation::parse(kVfHostLocation)); }
    uint32_t ModelRegister(uint32_t offset) {
        uint32_t value = 0;
        EXPECT_TRUE(HostVf().model().readRegister(offset, &value));
        return value;
    }
    uint32_t Config(uint32_t offset) {
        uint32_t value = 0;
        EXPECT_EQ(_KorReadPciConfigDwordChecked(Location(), offset / 4, &value), KOR_SUCCESS);
        return value;
    }

    KOR_ADAPTER_HANDLE pf_ = nullptr;
    KOR_DEVICE_LOCATION vfs_[8] = {};
    uint32_t count_ = 0;
};

TEST_F(TremixVf, TheEnableListsTheVirtualFunctionsWithTheirAddressesAndBars) {
    ASSERT_NO_FATAL_FAILURE(OpenParent());
    ASSERT_NO_FATAL_FAILURE(EnableAndScan());
    uint8_t mac[6] = {};
    ASSERT_EQ(KorReadAdapterMacAddress(pf_, mac), KOR_SUCCESS);
    // Entries 0-7 and 8-15: the address with byte 2 raised by i mod 8, each in pool i mod 8.
    for (uint32_t i : {1u, 9u}) {
        SCOPED_TRACE(i);
        const uint32_t low = Reg(pf_, 0x5400 + 8 * i);
        EXPECT_EQ((uint8_t)(low >> 16), (uint8_t)(mac[2] + i % 8));
        EXPECT_NE(Reg(pf_, 0x5404 + 8 * i) & (1u << (18 + i % 8)), 0u);
    }
    // First VF offset 0x80 and stride 2: VF i at device/function byte 16 + 2 i, index i.
    for (uint32_t i = 0; i < count_; ++i) {
        EXPECT_EQ(vfs_[i].DeviceFunction, 16 + 2 * i);
        EXPECT_EQ(KorVirtualFunctionIndex(vfs_[i]), i);
        EXPECT_EQ(vfs_[i].VirtualFunction, 1);
        EXPECT_EQ(KorLocationOwningModule(vfs_[i]), KOR_TREMIX_MODULE_ID);
    }
    KOR_DEVICE device = {};
    ASSERT_EQ(KorGetDeviceInformation(vfs_[kVf], &device), KOR_SUCCESS);
    EXPECT_EQ(device.DeviceId, kGqnVf);
    EXPECT_EQ(device.VendorId, KOR_MAKER_VENDOR_ID);
    ASSERT_EQ(device.BarCount, 2u);
    // The 64-bit VF BARs of the capability, a system page (2 MB) apart per function.
    const uint64_t base = hostsim::vosk::vfBar0Base(*hostsim::PciLocation::parse("0000:18:00.0"));
    EXPECT_EQ(device.Bars[0].Address, HostVf().description().bar0Address);
    EXPECT_EQ(device.Bars[0].Address, base + kVf * hostsim::vosk::kVfBarStride);
    EXPECT_EQ(device.Bars[1].Address, base + hostsim::vosk::kVfBar3Offset + 2 * kVf * hostsim::vosk::kVfBarStride);
}

TEST_F(TremixVf, AVirtualFunctionReachesOnlyTheRegistersOfItsMap) {
    ASSERT_NO_FATAL_FAILURE(OpenParent());
    ASSERT_NO_FATAL_FAILURE(EnableAndScan());
    KOR_ADAPTER_HANDLE vf = nullptr;
    ASSERT_EQ(Open(kHardwareInitFlag, &vf, vfs_[kVf]), KOR_SUCCESS);
    EXPECT_EQ(Adapter(vf)->MacType, KOR_MAC_TYPE_GEMLO_GQN_VF);
    EXPECT_EQ(KorGetModuleId(vf), KOR_TREMIX_MODULE_ID);

    // A register of the map is the VF function's own.
    SetReg(vf, 0x2818, 0x5A);
    EXPECT_EQ(ModelRegister(0x2818), 0x5Au);
    EXPECT_EQ(Reg(vf, 0x2818), 0x5Au);

    // Outside the map (below its 16 KB and beyond it) nothing is read or written.
    ASSERT_TRUE(HostVf().model().writeRegister(0x0010, 0x1234));
    for (uint32_t offset : {0x0010u, 0x0C44u, 0x4000u, 0x5AD0u}) {
        SCOPED_TRACE(offset);
        uint32_t value = 0xFEEDu;
        EXPECT_EQ(KorReadMacRegister32(vf, offset, &value), KOR_INVALID_MAC_REGISTER);
        EXPECT_EQ(value, 0xFEEDu);
        EXPECT_EQ(KorWriteMacRegister32(vf, offset, 0xDEAD), KOR_INVALID_MAC_REGISTER);
    }
    EXPECT_EQ(ModelRegister(0x0010), 0x1234u);
}

TEST_F(TremixVf, AVirtualFunctionTakesItsAddressAndLinkFromItsParentAndStartsThroughItsDriver) {
    ASSERT_NO_FATAL_FAILURE(OpenParent());
    ASSERT_NO_FATAL_FAILURE(EnableAndScan());
    KOR_ADAPTER_HANDLE vf = nullptr;
    ASSERT_EQ(Open(kHardwareInitFlag, &vf, vfs_[kVf]), KOR_SUCCESS);
    const KOR_ADAPTER_HANDLE parent = _KorTremixVfParent(vf);
    ASSERT_NE(parent, nullptr);

    // Its address is the parent's receive-address entry of its index.
    uint8_t pfMac[6] = {};
    uint8_t mac[6] = {};
    ASSERT_EQ(KorReadAdapterMacAddress(pf_, pfMac), KOR_SUCCESS);
    ASSERT_EQ(KorReadAdapterMacAddress(vf, mac), KOR_SUCCESS);
    pfMac[2] = (uint8_t)(pfMac[2] + kVf);
    EXPECT_EQ(memcmp(mac, pfMac, 6), 0);

    KOR_LINK_STATE vfLink = {};
    KOR_LINK_STATE pfLink = {};
    vfLink.Size = pfLink.Size = sizeof(KOR_LINK_STATE);
    ASSERT_EQ(KorGetLinkState(vf, &vfLink.Size), KOR_SUCCESS);
    ASSERT_EQ(KorGetLinkState(pf_, &pfLink.Size), KOR_SUCCESS);
    EXPECT_EQ(vfLink.LinkUp, pfLink.LinkUp);
    EXPECT_EQ(vfLink.Speed, pfLink.Speed);

    // The start resets the function: the parent driver's reset answer gives the permanent
    // address (the VF function's own).
    ASSERT_EQ(KorStartAdapter(vf), KOR_SUCCESS);
    EXPECT_EQ(Context(vf)->Initialized, 1);
    EXPECT_EQ(Context(vf)->Stopped, 0);
    const hostsim::vosk::MacAddress own = hostsim::vosk::parseMac(HostVf().description().macAddress);
    EXPECT_EQ(memcmp(Context(vf)->Hw.mac.perm_addr, own.data(), 6), 0);

    // The link change is the link bit of register 8 against the last one seen.
    (void)KorHasLinkChanged(vf);
    EXPECT_FALSE(KorHasLinkChanged(vf));
    host().function(*hostsim::PciLocation::parse("0000:18:00.0"))->update([](hostsim::FunctionDescription& d) {
        d.link = "Down";
    });
    EXPECT_TRUE(KorHasLinkChanged(vf));
    EXPECT_FALSE(KorHasLinkChanged(vf));

    // Releasing the virtual function releases the parent it opened.
    ASSERT_EQ(KorReleaseAdapter(vf), KOR_SUCCESS);
    EXPECT_FALSE(KorIsAdapterHandleValid(parent));
}

TEST_F(TremixVf, UnitsSetTheParentsPoolEnablesAndDescriptorsStayAdvanced) {
    ASSERT_NO_FATAL_FAILURE(OpenParent());
    ASSERT_NO_FATAL_FAILURE(EnableAndScan());
    KOR_ADAPTER_HANDLE vf = nullptr;
    ASSERT_EQ(Open(kHardwareInitFlag, &vf, vfs_[kVf]), KOR_SUCCESS);
    ASSERT_EQ(KorStartAdapter(vf), KOR_SUCCESS);
    ASSERT_EQ(KorSetTransmitUnit(vf, 1), KOR_SUCCESS);
    ASSERT_EQ(KorSetReceiveUnit(vf, 1), KOR_SUCCESS);
    EXPECT_NE(Reg(pf_, 0x0C90) & (1u << kVf), 0u) << "the parent's transmit pool enable";
    EXPECT_NE(Reg(pf_, 0x0C8C) & (1u << kVf), 0u) << "the parent's receive pool enable";
    EXPECT_EQ(Reg(pf_, 0x0100) & 0x801Au, 0x801Au);
    EXPECT_TRUE(KorGetQueueEnableStatus(vf, 0, 1));
    EXPECT_TRUE(KorGetQueueEnableStatus(vf, 0, 0));
    EXPECT_FALSE(KorGetQueueEnableStatus(vf, KOR_TREMIX_VF_QUEUES, 0));
    ASSERT_EQ(KorSetTransmitUnit(vf, 0), KOR_SUCCESS);
    EXPECT_FALSE(KorGetQueueEnableStatus(vf, 0, 1));

    for (uint32_t type : {0u, 1u}) {
        EXPECT_EQ(KorSetRxDescriptorType(vf, type), KOR_SUCCESS);
        EXPECT_EQ(KorSetTxDescriptorType(vf, type), KOR_SUCCESS);
        EXPECT_EQ(KorGetRxDescriptorType(vf), 1u);
        EXPECT_EQ(KorGetTxDescriptorType(vf), 1u);
    }
}

TEST_F(TremixVf, TheVirtualFunctionsMailboxNeedsTheParentDriversAnswer) {
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent driver" : "answering driver");
        ASSERT_NO_FATAL_FAILURE(OpenParent());
        ASSERT_NO_FATAL_FAILURE(EnableAndScan());
        KOR_ADAPTER_HANDLE vf = nullptr;
        ASSERT_EQ(Open(0, &vf, vfs_[kVf]), KOR_SUCCESS);
        if (silent) {
            HostVf().update([](hostsim::FunctionDescription& d) { d.faults["pf_driver_silent"] = 1; });
        }
        const uint32_t message[1] = {GEMLO_VF_SET_LPE};
        EXPECT_EQ(KorSendMailboxMessage(vf, 0, message, 1), silent ? KOR_TIMEOUT_ERROR : KOR_SUCCESS);
        uint32_t reply[1] = {};
        uint32_t length = 1;
        const KOR_STATUS received = KorReceiveMailboxMessage(vf, 0, reply, &length);
        EXPECT_EQ(received, silent ? KOR_TIMEOUT_ERROR : KOR_SUCCESS);
        if (!silent) {
            EXPECT_EQ(reply[0] & 0xFFFF, GEMLO_VF_SET_LPE);
            EXPECT_NE(reply[0] & hostsim::vosk::kVfMessageAck, 0u);
        }
        Finish();
    }
}

// A virtual function is a PCI function of its own: the kernel's function behind the record
// (VF 1 sits at routing id 0x82, not where its record's device/function byte points) gives it
// DMA memory that the device reaches by its physical address. A listed function the kernel
// does not have refuses a transmit/receive bring-up and opens for its registers only.
TEST_F(TremixVf, AVirtualFunctionOpenedForTrafficGetsDmaMemoryOfItsOwnFunction) {
    ASSERT_NO_FATAL_FAILURE(OpenParent());
    // One more function listed than the host has.
    ASSERT_EQ(KorEnableVirtualDevices(pf_, kVfs + 1, true), KOR_SUCCESS);
    count_ = 0;
    ASSERT_EQ(KorScanVirtualDevices(pf_, vfs_, &count_), KOR_SUCCESS);
    ASSERT_EQ(count_, kVfs + 1);
    const struct {
        const char* name;
        uint32_t vf;
        uint32_t flags;
        KOR_STATUS status;
        bool dma;
    } cases[] = {
        {"host function, transmit/receive", kVf, KOR_INIT_FLAG_TX_RX, KOR_SUCCESS, true},
        {"no host function, transmit/receive", kVfs, KOR_INIT_FLAG_TX_RX, KOR_PCI_CONFIG_UNAVAILABLE, false},
        {"no host function, registers only", kVfs, 0, KOR_SUCCESS, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KOR_ADAPTER_HANDLE vf = nullptr;
        ASSERT_EQ(Open(c.flags, &vf, vfs_[c.vf]), c.status);
        if (c.status != KOR_SUCCESS) {
            continue;
        }
        const uint64_t expected = c.dma ? hostsim::kernel::KernelDevicePointer(HostVf().description().location) : 0;
        EXPECT_EQ(Adapter(vf)->OsContext->KernelDevice, expected);
        uint64_t physical = 0;
        auto* block = static_cast<uint8_t*>(_KorAllocateDeviceDmaMemory(vf, 4096, 4096, &physical, __FILE__, __LINE__));
        EXPECT_EQ(block != nullptr, c.dma);
        if (block != nullptr) {
            memset(block, 0xA5, 4096);
            uint8_t seen[16] = {};
            ASSERT_TRUE(host().physicalMemory()->read(physical + 4080, seen, sizeof(seen)));
            EXPECT_EQ(seen[0], 0xA5);
            EXPECT_EQ(seen[15], 0xA5);
            _KorFreeDeviceDmaMemory(vf, block, __FILE__, __LINE__);
        }
        EXPECT_EQ(KorReleaseAdapter(vf), KOR_SUCCESS);
    }
}

// The enable writes configuration space only when the count changes, never on a device the
// base driver owns, and never moves the upper half of a 64-bit BAR 0.
TEST_F(TremixVf, TheEnableChangesTheCountOnlyWhereConfigurationSpaceIsOurs) {
    const struct {
        const char* name;
        bool toolDriver;
        uint32_t count;
        KOR_STATUS status;
        uint32_t numVfs;
    } cases[] = {
        {"base driver, other count", false, 3, KOR_PCI_CONFIG_UNAVAILABLE, kVfs},
        {"base driver, same count", false, kVfs, KOR_SUCCESS, kVfs},
        {"tool driver, other count", true, 1, KOR_SUCCESS, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(OpenParent(c.toolDriver));
        const uint32_t bar0High = Config(0x14);
        const uint32_t vfBar0 = Config(0x184);
        EXPECT_EQ(KorEnableVirtualDevices(pf_, c.count, true), c.status);
        EXPECT_EQ(Config(0x170) & 0xF, c.numVfs);
        EXPECT_EQ(Config(0x14), bar0High);
        EXPECT_EQ(Config(0x184), vfBar0);
        if (c.status == KOR_SUCCESS && c.count != kVfs) {
            EXPECT_EQ(Config(0x168) & 0x19, 0x19u);
            ASSERT_EQ(KorEnableVirtualDevices(pf_, c.count, false), KOR_SUCCESS);
            EXPECT_EQ(Config(0x170) & 0xF, 0u);
            EXPECT_EQ(Config(0x168) & 0x1, 0u);
            EXPECT_EQ(Config(0x14), bar0High);
        }
        Finish();
    }
}

TEST_F(TremixVf, ARecordWithoutAGqnParentHasNoDeviceRecord) {
    nlohmann::json gqai = TremixFunction(kBus + 1, kGqai);
    ASSERT_NO_FATAL_FAILURE(OpenParent(true, {gqai}));
    ASSERT_NO_FATAL_FAILURE(EnableAndScan());
    KOR_DEVICE_LOCATION plain = vfs_[0];
    plain.VirtualFunction = 0;
    KOR_DEVICE_LOCATION gqaiParent = vfs_[0];
    gqaiParent.BaseDriverId = kBus + 1;
    KOR_DEVICE_LOCATION noParent = vfs_[0];
    noParent.BaseDriverId = 0x77;
    // A record without the flag is refused before the out record is touched; the others
    // leave it zeroed.
    const struct {
        const char* name;
        KOR_DEVICE_LOCATION location;
        uint16_t deviceId;
    } cases[] = {{"no VF flag", plain, 0xFFFF}, {"gqai parent", gqaiParent, 0}, {"no parent", noParent, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KOR_DEVICE device = {};
        device.DeviceId = 0xFFFF;
        EXPECT_EQ(_KorTremixVirtGetParentDeviceInfo(c.location, &device), KOR_INVALID_PCI_SLOT);
        EXPECT_EQ(device.DeviceId, c.deviceId);
    }
    KOR_ADAPTER_HANDLE vf = nullptr;
    EXPECT_NE(Open(0, &vf, noParent), KOR_SUCCESS);
}

// The engine's PF-to-VF mailbox step with the virtual function open as a node of its own.
TEST_F(TremixVf, TheMailboxEchoPassesWithTheVirtualFunctionOpen) {
    for (bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "lost writes" : "working mailbox");
        ASSERT_NO_FATAL_FAILURE(StartNode({GqnWithVfs()}));
        const KOR_ADAPTER_HANDLE pf = node_->AdapterHandle;
        ASSERT_EQ(KorEnableVirtualDevices(pf, kVfs, true), KOR_SUCCESS);
        uint32_t count = kVfs;
        ASSERT_EQ(KorScanVirtualDevices(pf, vfs_, &count), KOR_SUCCESS);
        KOR_DEVICE device = {};
        ASSERT_EQ(KorGetDeviceInformation(vfs_[0], &device), KOR_SUCCESS);
        BRUN_ADAPTER_LIST functions = nullptr;
        ASSERT_NE(BrunAddDeviceLocationToList(&functions, vfs_[0], &device, true, BRUN_INIT_FLAG_TX_RX), nullptr);
        BRUN_ADAPTER_NODE* vf = BrunGetNthAdapter(functions, 0);
        ASSERT_NE(vf, nullptr);
        EXPECT_EQ(KorGetMacType(vf->AdapterHandle), KOR_MAC_TYPE_GEMLO_GQN_VF);
        if (lost) {
            SetFault("mailbox_writes_lost", 1);
        }
        volatile uint32_t stop = 0;
        EXPECT_EQ(_BrunTestIovMailbox(node_, vf, &stop), lost ? BRUN_STATUS_PACKET_NOT_RECEIVED : KOR_SUCCESS);
        (void)BrunReleaseAdapter(vf);
        BrunFreeAdapterList(&functions);
        BrunFreeAdapterList(&list_);
        Finish();
    }
}

}  // namespace tremix_vf_test
