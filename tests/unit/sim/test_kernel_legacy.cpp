// The legacy character devices, through the seam's open/ioctl/close.
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "seam/char_device.h"
#include "test_kernel_support.h"

using namespace hostsim::kernel;

namespace {

class LegacyDeviceTest : public simtest::KernelHostTest {
protected:
    void SetUp() override {
        makeHost(simtest::mixedDescription());  // legacy function 81:00.1 as vmnic7
        fd_ = KorSeamCharDeviceOpen("/dev/char/vmkdriver/vmnic7", O_RDWR);
        ASSERT_GT(fd_, 0);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when an assertion in SetUp failed, so the descriptor may
        // still be -1 here.
        if (fd_ > 0) {
            KorSeamCharDeviceClose(fd_);
        }
        KernelHostTest::TearDown();
    }

    // Issues a request through the 40-byte argument block; answers 0 or errno.
    int ioctl(unsigned long number, void* request, int fd = 0) {
        LegacyIoctlBlock block{};
        block.Request = request;
        errno = 0;
        // An fd of 0 stands for the shared descriptor, so a test that passes its own must hold a
        // nonzero one.
        return KorSeamCharDeviceIoctl(fd != 0 ? fd : fd_, number, &block) < 0 ? errno : 0;
    }

    // An NVM-access record: header and `data`, sent and read back into `data`.
    int nvm(uint32_t cmd, uint32_t config, uint32_t offset, std::vector<uint8_t>& data) {
        std::vector<uint8_t> record(sizeof(NvmAccessHeader) + data.size());
        // The size field comes from the vector, so the caller sets the transfer length by sizing
        // `data`, for reads too.
        NvmAccessHeader h{cmd, config, offset, (uint32_t)data.size()};
        memcpy(record.data(), &h, sizeof(h));
        std::copy(data.begin(), data.end(), record.begin() + sizeof(h));
        const int rc = ioctl(kIoctlNvm, record.data());
        // Copied back whatever the result, so after a failed request `data` holds what the call
        // left in the record.
        std::copy(record.begin() + sizeof(h), record.end(), data.begin());
        return rc;
    }

    int fd_ = -1;
};

TEST_F(LegacyDeviceTest, OnlyLegacyInterfacesHaveDevices) {
    const char* missing[] = {"/dev/char/vmkdriver/vmnic0",  // owned by a native driver
                             "/dev/char/vmkdriver/vmnic9", "/dev/char/vmkdriver/../vmnic7", "/dev/char/vmkdriver/",
                             "/tmp/vmnic7"};
    for (const char* path : missing) {
        errno = 0;
        EXPECT_EQ(-1, KorSeamCharDeviceOpen(path, O_RDWR)) << path;
        EXPECT_EQ(ENOENT, errno) << path;
    }
    // Two opens are two descriptors; a closed one is gone.
    const int second = KorSeamCharDeviceOpen("/dev/char/vmkdriver/vmnic7", O_RDWR);
    ASSERT_GT(second, 0);
    EXPECT_NE(fd_, second);
    EXPECT_EQ(0, KorSeamCharDeviceClose(second));
    LegacyRegisterRequest r{kAccessOpRead, 0, 0};
    EXPECT_EQ(EBADF, ioctl(kIoctlRegister, &r, second));
    EXPECT_EQ(-1, KorSeamCharDeviceClose(second));
}

TEST_F(LegacyDeviceTest, RegisterRequestsReachTheModel) {
    LegacyRegisterRequest w{kAccessOpWrite, 0x5B00, 0x87654321};
    ASSERT_EQ(0, ioctl(kIoctlRegister, &w));
    EXPECT_EQ(0x87654321u, active("0000:81:00.1").storedRegister(0x5B00));

    active("0000:81:00.1").storeRegister(0x10, 0xAABB);
    LegacyRegisterRequest r{kAccessOpRead, 0x10, 0};
    ASSERT_EQ(0, ioctl(kIoctlRegister, &r));
    EXPECT_EQ(0xAABBu, r.Value);

    // Three refusals with their own codes: operation 7 gives EINVAL, an unknown request number
    // ENOTTY and a null request EFAULT.
    LegacyRegisterRequest bad{7, 0x10, 0};
    EXPECT_EQ(EINVAL, ioctl(kIoctlRegister, &bad));
    EXPECT_EQ(ENOTTY, ioctl(0x1234, &r));
    EXPECT_EQ(EFAULT, ioctl(kIoctlRegister, nullptr));
    setFunctionFault("0000:81:00.1", "register_fail", 1);
    EXPECT_EQ(EIO, ioctl(kIoctlRegister, &r));
}

TEST_F(LegacyDeviceTest, NvmRequestsPersistAndMapAnswersToErrno) {
    const uint32_t config = (0x1531u << 16) | kTxSingle;
    std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(0, nvm(kNvmCmdWrite, config, 0x20, data));

    // A second Host opened on the directory shows that the write reached the stored state, not
    // just the active host's memory.
    auto reopened = hostsim::Host::open(dir());
    std::vector<uint8_t> stored(data.size());
    ASSERT_TRUE(reopened->function(*hostsim::PciLocation::parse("0000:81:00.1"))
                    ->readMemory("nvm", 0x20, stored.data(), (uint32_t)stored.size()));
    EXPECT_EQ(data, stored);

    std::vector<uint8_t> back(9, 0);
    ASSERT_EQ(0, nvm(kNvmCmdRead, config, 0x20, back));
    EXPECT_EQ(data, back);
    // An erase travels as a write command with kTxErase. Its range 0 to 0x3F covers the nine bytes
    // at 0x20, which then read 0xFF and not the zeros of this buffer.
    std::vector<uint8_t> erase(0x40);
    ASSERT_EQ(0, nvm(kNvmCmdWrite, (0x1531u << 16) | kTxErase, 0, erase));
    ASSERT_EQ(0, nvm(kNvmCmdRead, config, 0x20, back));
    EXPECT_EQ(std::vector<uint8_t>(9, 0xFF), back);

    // A value of 1 makes one request fail: the next identical read succeeds.
    setFunctionFault("0000:81:00.1", "nvm_busy", 1);
    EXPECT_EQ(EBUSY, nvm(kNvmCmdRead, config, 0, back));
    EXPECT_EQ(0, nvm(kNvmCmdRead, config, 0, back));
    setFunctionFault("0000:81:00.1", "nvm_errno", EPERM);
    EXPECT_EQ(EPERM, nvm(kNvmCmdWrite, config, 0, back));
    // With no data the record is the header alone and its size field is 0, which is refused.
    std::vector<uint8_t> none;
    EXPECT_EQ(EINVAL, nvm(kNvmCmdRead, config, 0, none));
}

}  // namespace
