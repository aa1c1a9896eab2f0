// 10-gigabit virtual functions through the public calls: a physical function switches SR-IOV
// on and lists its virtual functions; a virtual function opens from its listed location,
// answers its identity from its parent, reaches its registers through the parent's register
// space, takes its reset and address from the parent's driver, and exchanges mailbox messages
// with the physical function, carries its wrapping 32-bit counters on as 64-bit statistics and
// takes advanced descriptors only.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kor_names.h"
#include "kor_pci.h"
#include "shared/parvox_mbx.h"
#include "test_parvox_vf_fixture.h"

namespace parvox_vf_test {

using namespace parvoxitest;

TEST_F(ParvoxVf, AVirtualFunctionOpensAndAnswersItsIdentityFromItsParent) {
    const struct {
        uint16_t parent;
        uint16_t vfDeviceId;
    } cases[] = {{kTqb, kTqbVf}, {kTqd, kTqdVf}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parent);
        ASSERT_NO_FATAL_FAILURE(OpenParent(c.parent));
        ASSERT_NO_FATAL_FAILURE(EnableAndScan());
        // The enable programs the SR-IOV capability: NumVFs and VF enable with VF memory.
        uint32_t numVfs = 0;
        uint32_t control = 0;
        ASSERT_EQ(_KorReadPciConfigDwordChecked(Location(), 0x170 / 4, &numVfs), KOR_SUCCESS);
        ASSERT_EQ(_KorReadPciConfigDwordChecked(Location(), 0x168 / 4, &control), KOR_SUCCESS);
        EXPECT_EQ(numVfs & 0xFFFF, kVfs);
        EXPECT_EQ(control & 0x9, 0x9u);
        for (uint32_t i = 0; i < count_; i++) {
            EXPECT_EQ(vfs_[i].Signature, KOR_RECORD_SIGNATURE);
            EXPECT_EQ(vfs_[i].VirtualFunction, 1);
            EXPECT_EQ(KorLocationOwningModule(vfs_[i]), KOR_PARVOX_MODULE_ID);
        }
        EXPECT_NE(vfs_[0].DeviceFunction, vfs_[1].DeviceFunction);

        KOR_DEVICE device = {};
        ASSERT_EQ(KorGetDeviceInformation(vfs_[kVf], &device), KOR_SUCCESS);
        EXPECT_EQ(device.VendorId, KOR_MAKER_VENDOR_ID);
        EXPECT_EQ(device.DeviceId, c.vfDeviceId);
        EXPECT_EQ(KorGetMacTypeFromLocation(vfs_[kVf]), KOR_MAC_TYPE_PARVOX_OTHER);

        KOR_ADAPTER_HANDLE vf = nullptr;
        ASSERT_EQ(Open(kHardwareInitFlag, &vf, vfs_[kVf]), KOR_SUCCESS);
        EXPECT_EQ(KorGetModuleId(vf), KOR_PARVOX_MODULE_ID);
        EXPECT_EQ(Adapter(vf)->MacType, KOR_MAC_TYPE_PARVOX_OTHER);
        char name[64] = {};
        uint32_t length = sizeof(name);
        ASSERT_EQ(KorGetDeviceBrandingString(vfs_[kVf], name, &length), KOR_SUCCESS);
        EXPECT_STREQ(name, "Ethernet Virtual Function 10G");

        // Its address is the one the enable gave it: the parent's with its number + 1 added.
        uint8_t pfMac[6] = {};
        ASSERT_NO_FATAL_FAILURE(PfMac(pfMac));
        uint8_t expected[6] = {};
        memcpy(expected, pfMac, 6);
        expected[5] = (uint8_t)(expected[5] + kVf + 1);
        uint8_t mac[6] = {};
        ASSERT_EQ(KorReadAdapterMacAddress(vf, mac), KOR_SUCCESS);
        EXPECT_EQ(memcmp(mac, expected, 6), 0);

        // Its registers are its block of the parent's: queue 0's receive control of virtual
        // function 1 is the parent's queue 4.
        ASSERT_EQ(KorWriteMacRegister32(vf, 0x1018, 0x5A), KOR_SUCCESS);
        EXPECT_EQ(DeviceRegister(0x1018 + 0x40 * 4 * kVf), 0x5Au);
        EXPECT_NE(DeviceRegister(0x1018), 0x5Au);
        uint32_t value = 0;
        ASSERT_EQ(KorReadMacRegister32(vf, 0x1018, &value), KOR_SUCCESS);
        EXPECT_EQ(value, 0x5Au);

        // The link is the parent's: up and speed from its link register.
        KOR_LINK_STATE state = {};
        ASSERT_EQ(KorGetLinkState(vf, &state.Size), KOR_SUCCESS);
        const uint32_t links = DeviceRegister(0x42A4);
        EXPECT_EQ(state.LinkUp != 0, (links & (1u << 30)) != 0);

        // The start resets it and takes the permanent address from the parent driver's answer.
        ASSERT_EQ(KorStartAdapter(vf), KOR_SUCCESS);
        EXPECT_EQ(memcmp(Context(vf)->Hw.mac.perm_addr, expected, 6), 0);
        EXPECT_EQ(Context(vf)->Vf.ResetCount, 1u);
        EXPECT_EQ(DeviceRegister(0x51E0), 0xFFFFFFFFu) << "the parent's VF receive enables are open";

        ASSERT_EQ(KorReleaseAdapter(vf), KOR_SUCCESS);
        ASSERT_EQ(KorReleaseAdapter(pf_), KOR_SUCCESS);
        open_.clear();
        Finish();
    }
}

TEST_F(ParvoxVf, AVirtualFunctionExchangesMailboxMessagesWithItsParent) {
    const struct { bool driverSilent; } cases[] = {{false}, {true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driverSilent);
        ASSERT_NO_FATAL_FAILURE(OpenParent(kTqb));
        ASSERT_NO_FATAL_FAILURE(EnableAndScan());
        SetFault("pf_driver_silent", c.driverSilent ? 1 : 0);
        KOR_ADAPTER_HANDLE vf = nullptr;
        ASSERT_EQ(Open(kHardwareInitFlag, &vf, vfs_[kVf]), KOR_SUCCESS);

        // The start's reset message: the driver answers it, or the start fails.
        EXPECT_EQ(KorStartAdapter(vf), c.driverSilent ? KOR_INVALID_MAC_REGISTER : KOR_SUCCESS);

        const uint32_t request[3] = {PARVOX_VF_SET_MAC_ADDR, 0x44332211, 0x00006655};
        uint32_t words[16] = {};
        uint32_t length = 3;
        const uint64_t before = NowMs();
        if (!c.driverSilent) {
            // The parent's driver acknowledges the request and sends it back accepted.
            ASSERT_EQ(KorSendMailboxMessage(vf, 0, request, 3), KOR_SUCCESS);
            ASSERT_EQ(KorReceiveMailboxMessage(vf, 0, words, &length), KOR_SUCCESS);
            EXPECT_EQ(words[0], PARVOX_VT_MSGTYPE_ACK | PARVOX_VF_SET_MAC_ADDR);
            EXPECT_EQ(words[1], request[1]);
            EXPECT_EQ(words[2], request[2]);
        } else {
            // No driver acknowledges: the send waits its 1000 tries 5 ms apart and fails, but
            // the message waits for the program driving the physical function, which reads it
            // once; a second read finds nothing.
            EXPECT_EQ(KorSendMailboxMessage(vf, 0, request, 3), KOR_TIMEOUT_ERROR);
            EXPECT_GE(NowMs() - before, 999u * 5u);
            ASSERT_EQ(KorReceiveMailboxMessage(pf_, kVf, words, &length), KOR_SUCCESS);
            EXPECT_EQ(words[0], request[0]);
            EXPECT_EQ(words[1], request[1]);
            EXPECT_EQ(words[2], request[2]);
            EXPECT_EQ(KorReceiveMailboxMessage(pf_, kVf, words, &length), KOR_TIMEOUT_ERROR);
            // The physical function answers; the virtual function reads the answer.
            const uint32_t reply[2] = {PARVOX_VT_MSGTYPE_NACK | PARVOX_VF_SET_MAC_ADDR, 0x77};
            ASSERT_EQ(KorSendMailboxMessage(pf_, kVf, reply, 2), KOR_SUCCESS);
            length = 2;
            memset(words, 0, sizeof(words));
            ASSERT_EQ(KorReceiveMailboxMessage(vf, 0, words, &length), KOR_SUCCESS);
            EXPECT_EQ(words[0], reply[0]);
            EXPECT_EQ(words[1], reply[1]);
        }
        // Nothing more is waiting for the virtual function.
        EXPECT_EQ(KorReceiveMailboxMessage(vf, 0, words, &length), KOR_TIMEOUT_ERROR);

        ASSERT_EQ(KorReleaseAdapter(vf), KOR_SUCCESS);
        ASSERT_EQ(KorReleaseAdapter(pf_), KOR_SUCCESS);
        open_.clear();
        Finish();
    }
}

TEST_F(ParvoxVf, AnEnableThatCannotWriteConfigurationSpaceSwitchesNothingOn) {
    ASSERT_NO_FATAL_FAILURE(OpenParent(kTqb, false));
    EXPECT_EQ(KorEnableVirtualDevices(pf_, kVfs, true), KOR_PCI_CONFIG_UNAVAILABLE);
    count_ = 99;
    ASSERT_EQ(KorScanVirtualDevices(pf_, vfs_, &count_), KOR_SUCCESS);
    EXPECT_EQ(count_, 0u);
    EXPECT_EQ(DeviceRegister(0x5818) & 0xA, 0u) << "no virtual-function registers programmed";
}

TEST_F(ParvoxVf, ListingFollowsTheEnableAndOnlyTqbAndTqdParentsGiveVirtualFunctions) {
    const struct {
        uint16_t parent;
        bool opens;
    } cases[] = {{kTqb, true}, {kTqe, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parent);
        ASSERT_NO_FATAL_FAILURE(OpenParent(c.parent));
        // Nothing enabled: nothing listed, and no entry written.
        KOR_DEVICE_LOCATION untouched = {};
        untouched.Bus = 0x77;
        vfs_[0] = untouched;
        count_ = 99;
        ASSERT_EQ(KorScanVirtualDevices(pf_, vfs_, &count_), KOR_SUCCESS);
        EXPECT_EQ(count_, 0u);
        EXPECT_EQ(vfs_[0].Bus, 0x77);

        ASSERT_NO_FATAL_FAILURE(EnableAndScan());
        KOR_DEVICE device = {};
        EXPECT_EQ(KorGetDeviceInformation(vfs_[0], &device), c.opens ? KOR_SUCCESS : KOR_INVALID_PCI_SLOT);
        KOR_ADAPTER_HANDLE vf = nullptr;
        EXPECT_EQ(Open(0, &vf, vfs_[0]), c.opens ? KOR_SUCCESS : KOR_WRONG_MODULE_FOR_DEVICE);
        if (vf != nullptr) {
            ASSERT_EQ(KorReleaseAdapter(vf), KOR_SUCCESS);
        }

        // The disable switches SR-IOV off and the list is empty again.
        ASSERT_EQ(KorEnableVirtualDevices(pf_, kVfs, false), KOR_SUCCESS);
        uint32_t numVfs = 0xFFFF;
        uint32_t control = 0xFFFF;
        ASSERT_EQ(_KorReadPciConfigDwordChecked(Location(), 0x170 / 4, &numVfs), KOR_SUCCESS);
        ASSERT_EQ(_KorReadPciConfigDwordChecked(Location(), 0x168 / 4, &control), KOR_SUCCESS);
        EXPECT_EQ(numVfs & 0xF, 0u);
        EXPECT_EQ(control & 0x9, 0u);
        ASSERT_EQ(KorScanVirtualDevices(pf_, vfs_, &count_), KOR_SUCCESS);
        EXPECT_EQ(count_, 0u);

        ASSERT_EQ(KorReleaseAdapter(pf_), KOR_SUCCESS);
        open_.clear();
        Finish();
    }
}

}  // namespace parvox_vf_test

namespace parvox_vf_test {

// A virtual function's counters are 32 bits wide, wrap and are not cleared by a read: the
// statistics record carries them on as 64-bit counters, one wrap counted whenever a register
// reads below what it read last; the statistics the physical function alone keeps are not
// offered.
TEST_F(ParvoxVf, AVirtualFunctionsCountersGrowPastTheirThirtyTwoBits) {
    ASSERT_NO_FATAL_FAILURE(OpenParent(kTqd));
    ASSERT_NO_FATAL_FAILURE(EnableAndScan());
    KOR_ADAPTER_HANDLE vf = nullptr;
    ASSERT_EQ(Open(kHardwareInitFlag, &vf, vfs_[kVf]), KOR_SUCCESS);
    struct Counter {
        uint32_t Register;
        uint32_t Index;
        uint32_t First;
        uint32_t Second;  // below First: one wrap
    } counters[] = {
        {0x101C, 60, 0xFFFFFFF0, 0x10},  {0x201C, 63, 0x8000, 0x7FFF}, {0x1020, 64, 0xFFFF0000, 0x400},
        {0x2020, 65, 0x200, 0x100}, {0x1034, 62, 7, 6},
    };
    std::vector<uint64_t> record(202, 0);
    for (const Counter& c : counters) {
        ASSERT_EQ(KorWriteMacRegister32(vf, c.Register, c.First), KOR_SUCCESS);
    }
    ASSERT_EQ(KorGetAdapterStatistics(vf, record.data()), KOR_SUCCESS);
    for (const Counter& c : counters) {
        EXPECT_EQ(record[c.Index], c.First) << std::hex << c.Register;
    }
    // The same values again: no wrap.
    ASSERT_EQ(KorGetAdapterStatistics(vf, record.data()), KOR_SUCCESS);
    for (const Counter& c : counters) {
        EXPECT_EQ(record[c.Index], c.First) << std::hex << c.Register;
        ASSERT_EQ(KorWriteMacRegister32(vf, c.Register, c.Second), KOR_SUCCESS);
    }
    // The packet update reads only the two packet counters.
    ASSERT_EQ(KorUpdatePacketCounters(vf), KOR_SUCCESS);
    EXPECT_EQ(Context(vf)->Statistics[60], (1ull << 32) | 0x10);
    EXPECT_EQ(Context(vf)->Statistics[63], (1ull << 32) | 0x7FFF);
    EXPECT_EQ(Context(vf)->Statistics[64], 0xFFFF0000u) << "the octets wait for the statistics read";
    ASSERT_EQ(KorGetAdapterStatistics(vf, record.data()), KOR_SUCCESS);
    for (const Counter& c : counters) {
        EXPECT_EQ(record[c.Index], (1ull << 32) | c.Second) << std::hex << c.Register;
    }
    EXPECT_EQ(KorGetAdapterStatistics(vf, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorClearAdapterStatistics(vf), KOR_NOT_IMPLEMENTED);
    ASSERT_EQ(KorReleaseAdapter(vf), KOR_SUCCESS);
}

// A virtual function runs on advanced descriptors only: whatever type is asked, every queue
// takes the advanced one, which the queue queries then report.
TEST_F(ParvoxVf, AVirtualFunctionTakesAdvancedDescriptorsWhateverIsAsked) {
    ASSERT_NO_FATAL_FAILURE(OpenParent(kTqb));
    ASSERT_NO_FATAL_FAILURE(EnableAndScan());
    KOR_ADAPTER_HANDLE vf = nullptr;
    ASSERT_EQ(Open(kHardwareInitFlag, &vf, vfs_[kVf]), KOR_SUCCESS);
    EXPECT_EQ(KorGetTxDescriptorType(vf), 0u) << "a fresh queue holds the legacy type";
    EXPECT_EQ(KorGetRxDescriptorType(vf), 0u);
    for (uint32_t asked : {0u, 1u, 7u}) {
        SCOPED_TRACE(asked);
        Context(vf)->TxQueues[0].DescriptorType = 0;
        Context(vf)->RxQueues[0].DescriptorType = 0;
        ASSERT_EQ(KorSetTxDescriptorType(vf, asked), KOR_SUCCESS);
        ASSERT_EQ(KorSetRxDescriptorType(vf, asked), KOR_SUCCESS);
        EXPECT_EQ(KorGetTxDescriptorType(vf), 1u);
        EXPECT_EQ(KorGetRxDescriptorType(vf), 1u);
    }
    ASSERT_EQ(KorReleaseAdapter(vf), KOR_SUCCESS);
}

}  // namespace parvox_vf_test
