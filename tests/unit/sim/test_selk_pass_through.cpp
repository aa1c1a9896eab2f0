// The base driver's admin-command pass-through and NVM reads of a simulated 40-gigabit
// function: what the OS layer sends as NVM-access transfers (transaction 0xF00 written: a
// command; read: its write-back, the driver status of module 15, the features of module 14;
// 0xE00 read: the last event of an opcode), in chunks of at most 4096 bytes.
#include <cerrno>

#include "kernel/base_driver.h"
#include "kernel/records.h"
#include "model/selk/selk_flash_layout.h"
#include "test_kernel_support.h"
#include "test_selk_support.h"

namespace {

using hostsim::NvmRequest;
using selktest::command;
using selktest::Descriptor;
using selktest::SelkHost;

constexpr uint32_t kChunk = 4096;

struct Driver {
    SelkHost& t;
    hostsim::Function& f;

    int transfer(uint32_t cmd, uint32_t transaction, uint32_t module, uint32_t offset, std::vector<uint8_t>& data) {
        NvmRequest r;
        r.command = cmd;
        r.config = (uint32_t)f.description().deviceId << 16 | transaction | module;
        r.offset = offset;
        r.data = data;
        const int answer = f.model().nvmAccess(r);
        if (answer == 0) {
            data = r.data;
        }
        return answer;
    }
    // Sends a command and its data in chunks, as the OS layer does.
    int send(const Descriptor& d, const std::vector<uint8_t>& data, uint32_t offset = 0) {
        std::vector<uint8_t> all(d.bytes.begin(), d.bytes.end());
        all.insert(all.end(), data.begin(), data.end());
        for (uint32_t done = 0; done < all.size(); done += kChunk) {
            std::vector<uint8_t> piece(all.begin() + done, all.begin() + std::min<size_t>(all.size(), done + kChunk));
            if (const int rc = transfer(12, 0xF00, 0, offset + done, piece); rc != 0) {
                return rc;
            }
        }
        return 0;
    }
    // Reads the write-back (offset 0) or an event (offset = opcode, transaction 0xE00).
    int readBack(std::vector<uint8_t>& out, uint32_t transaction = 0xF00, uint32_t offset = 0) {
        for (uint32_t done = 0; done < out.size(); done += kChunk) {
            std::vector<uint8_t> piece(std::min<size_t>(out.size() - done, kChunk));
            if (const int rc = transfer(11, transaction, 0, offset + done, piece); rc != 0) {
                return rc;
            }
            std::copy(piece.begin(), piece.end(), out.begin() + done);
        }
        return 0;
    }
    int status() {
        std::vector<uint8_t> b(1, 0xEE);
        const int rc = transfer(11, 0xF00, 15, 0, b);
        return rc == 0 ? b[0] : -1000 + rc;
    }
};

Descriptor withBuffer(uint16_t opcode, uint16_t size, bool toFirmware = false) {
    Descriptor d = command(opcode);
    d.set16(0, (uint16_t)(d.flags() | 0x1000 | (toFirmware ? 0x0400 : 0) | (size > 512 ? 0x0200 : 0)));
    d.set16(4, size);
    return d;
}

TEST_F(SelkHost, ForwardedCommandRunsOnTheSameFirmwareAndItsWriteBackIsRead) {
    hostsim::Function& f = fn();
    Driver bd{*this, f};
    EXPECT_EQ(bd.status(), hostsim::selk::kDriverReady);
    ASSERT_EQ(bd.send(command(0x0001), {}), 0);
    std::vector<uint8_t> back(32, 0);
    ASSERT_EQ(bd.readBack(back), 0);
    Descriptor d;
    memcpy(d.bytes.data(), back.data(), 32);
    EXPECT_EQ(d.opcode(), 0x0001);
    EXPECT_EQ(d.retval(), 0);
    EXPECT_EQ(d.u16(30), 15);
    EXPECT_EQ(d.dataLength(), 0);
    // A command with a buffer: the write-back carries the data after the descriptor; read
    // twice (the descriptor first, then all of it), it stays the same.
    ASSERT_EQ(bd.send(withBuffer(0x0107, 24), std::vector<uint8_t>(24, 0)), 0);
    ASSERT_EQ(bd.readBack(back), 0);
    memcpy(d.bytes.data(), back.data(), 32);
    ASSERT_EQ(d.dataLength(), 24);
    std::vector<uint8_t> full(32 + 24, 0);
    ASSERT_EQ(bd.readBack(full), 0);
    EXPECT_EQ(std::vector<uint8_t>(full.begin(), full.begin() + 32), back);
    EXPECT_TRUE(std::equal(full.begin() + 32, full.begin() + 38, full.begin() + 44));  // LAN and port MAC
    EXPECT_EQ(d.u16(16), 0x50);
    // The resource taken through the driver is the same one the rings would see.
    Descriptor take = command(0x0008);
    take.set16(16, 1);
    take.set16(18, 1);
    ASSERT_EQ(bd.send(take, {}), 0);
    Descriptor onRing = selktest::run(model(f), take);
    EXPECT_EQ(onRing.retval(), 10);
}

TEST_F(SelkHost, ForwardedCommandOfMoreThanOneChunkAndOversizedData) {
    hostsim::Function& f = fn();
    Driver bd{*this, f};
    // 32 + 4096 bytes come in two transfers; the command runs once the second is in.
    Descriptor write = withBuffer(0x0901, 4096, true);
    write.set32(16, 0);
    write.set32(20, 1024);
    std::vector<uint8_t> dwords(4096);
    for (size_t i = 0; i < dwords.size(); ++i) {
        dwords[i] = (uint8_t)(i * 3);
    }
    ASSERT_EQ(bd.send(write, dwords), 0);
    std::vector<uint8_t> back(32, 0);
    ASSERT_EQ(bd.readBack(back), 0);
    Descriptor d;
    memcpy(d.bytes.data(), back.data(), 32);
    EXPECT_EQ(d.opcode(), 0x0901);
    EXPECT_EQ(d.retval(), 0);
    const uint32_t* ram = model(f).ram().state().alternateRam;
    uint32_t expect;
    memcpy(&expect, &dwords[1020 * 4], 4);
    EXPECT_EQ(ram[1020], expect);
    // Read back in two pieces as well.
    Descriptor read = withBuffer(0x0903, 4096);
    read.set32(16, 0);
    read.set32(20, 1024);
    ASSERT_EQ(bd.send(read, std::vector<uint8_t>(4096, 0)), 0);
    std::vector<uint8_t> all(32 + 4096, 0);
    ASSERT_EQ(bd.readBack(all), 0);
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + 32, all.end()), dwords);
    // More data than the driver's admin buffer, or less than a descriptor, is refused.
    Descriptor huge = withBuffer(0x0901, 4100, true);
    EXPECT_EQ(bd.send(huge, std::vector<uint8_t>(4100, 0)), -EINVAL);
    std::vector<uint8_t> stub(16, 0);
    EXPECT_EQ(bd.transfer(12, 0xF00, 0, 0, stub), -EINVAL);
}

TEST_F(SelkHost, DriverStatusFeaturesAndBusyAnswers) {
    hostsim::Function& f = fn();
    Driver bd{*this, f};
    std::vector<uint8_t> features(16, 0xEE);
    ASSERT_EQ(bd.transfer(11, 0xF00, 14, 0, features), 0);
    EXPECT_EQ(features[0] & 1, 1);
    EXPECT_EQ(features[15], 0);
    // Counted busy answers, then served.
    setFault(f, "bd_busy", 2);
    EXPECT_EQ(bd.send(command(0x0001), {}), -EBUSY);
    EXPECT_EQ(bd.status(), -1000 - EBUSY);
    EXPECT_EQ(bd.send(command(0x0001), {}), 0);
    // While the device resets the driver reconfigures: busy, status 3, until it is done.
    wr(f, 0xB8190, 2);
    EXPECT_EQ(bd.send(command(0x0001), {}), -EBUSY);
    advanceMs(100 + hostsim::selk::kGlobalResetMs);
    EXPECT_EQ(bd.status(), hostsim::selk::kDriverReady);
    EXPECT_EQ(bd.send(command(0x0001), {}), 0);
    // A forwarded NVM write reports "writing" for its time, then its failure ("error").
    Descriptor update = withBuffer(0x0703, 16, true);
    ASSERT_EQ(bd.send(update, std::vector<uint8_t>(16, 0)), 0);
    EXPECT_EQ(bd.status(), hostsim::selk::kDriverWriting);
    std::vector<uint8_t> event(32, 0);
    EXPECT_EQ(bd.readBack(event, 0xE00, 0x0703), -EBUSY);
    advanceMs(hostsim::selk::kForwardedNvmWriteMs);
    EXPECT_EQ(bd.status(), hostsim::selk::kDriverError);
    EXPECT_EQ(bd.readBack(event, 0xE00, 0x0703), -ENOENT);  // no completion of a failed write
    EXPECT_EQ(bd.send(command(0x0001), {}), 0);
    EXPECT_EQ(bd.status(), hostsim::selk::kDriverReady);
    // The frame's reconfiguration knob answers the driver's own busy code.
    setFault(f, "nvm_busy", 1);
    EXPECT_EQ(bd.status(), -1000 + hostsim::kNvmBusy);
    // fw_no_answer: the driver's wait for the firmware runs out.
    setFault(f, "fw_no_answer", 1);
    EXPECT_EQ(bd.send(command(0x0001), {}), -ETIMEDOUT);
}

TEST_F(SelkHost, EventReadGivesTheLastEventOfThatOpcode) {
    hostsim::Function& f = fn();
    hostsim::selk::SelkModel& m = model(f);
    Driver bd{*this, f};
    auto post = [&](uint16_t opcode, uint8_t marker) {
        hostsim::selk::Event e;
        e.descriptor.set16(2, opcode);
        e.descriptor.set32(16, marker);
        e.data = {marker, marker};
        e.route = hostsim::selk::EventRoute::BaseDriver;
        m.firmware().postEvent(e);
    };
    post(0x0702, 1);
    post(0x0703, 2);
    post(0x0703, 3);
    ASSERT_EQ(bd.send(command(0x0003), {}), 0);  // the driver takes the events it forwarded
    std::vector<uint8_t> e(34, 0);
    ASSERT_EQ(bd.readBack(e, 0xE00, 0x0703), 0);
    Descriptor d;
    memcpy(d.bytes.data(), e.data(), 32);
    EXPECT_EQ(d.opcode(), 0x0703);
    EXPECT_EQ(d.u32(16), 3u);
    EXPECT_EQ(d.dataLength(), 2);
    EXPECT_EQ(e[32], 3);
    ASSERT_EQ(bd.readBack(e, 0xE00, 0x0703), 0);  // reading does not take it away
    ASSERT_EQ(bd.readBack(e, 0xE00, 0x0702), 0);
    EXPECT_EQ(e[32], 1);
    EXPECT_EQ(bd.readBack(e, 0xE00, 0x0704), -ENOENT);
}

TEST_F(SelkHost, DriverNvmReadsByModulePointerAndTheSizeProbe) {
    namespace sk = hostsim::selk;
    hostsim::Function& f = fn();
    Driver bd{*this, f};
    std::vector<uint8_t> word(2, 0);
    ASSERT_EQ(bd.transfer(11, 0x300, 0, 2 * sk::kWordNvmVersion, word), 0);
    EXPECT_EQ(word[0] | word[1] << 8, sk::kFactoryNvmVersion);
    // The size probe reads the last byte of 8, 4 and 2 MB: the 8 MB chip answers the first.
    std::vector<uint8_t> byte(1, 0);
    EXPECT_EQ(bd.transfer(11, 0x300, 0, (8u << 20) - 1, byte), 0);
    EXPECT_NE(bd.transfer(11, 0x300, 0, 8u << 20, byte), 0);
    // Another agent's NVM hold makes the driver busy, for reads and writes alike.
    setFault(f, "nvm_lock_held", 100);
    EXPECT_EQ(bd.transfer(11, 0x300, 0, 0, word), -EBUSY);
    EXPECT_EQ(bd.transfer(12, 0x300, 0, 0, word), -EBUSY);
}

// The same path end to end through the simulated base driver's NVM callback.
class SelkBaseDriver : public simtest::KernelHostTest {};

TEST_F(SelkBaseDriver, CommandAndWriteBackThroughTheDriverCallback) {
    makeHost(hostsim::Host::preset("default"));
    simtest::TestSignature s("selkn_DrvMgmtToKernel", "Ostra Corporation", false);
    VMK_MGMT_HANDLE h = 0;
    ASSERT_EQ(vmk_MgmtUserInit(&s.signature, 0, &h), 0);
    uint64_t handle = hostsim::kernel::BaseDriverDeviceHandle(hostsim::PciLocation{0, 0x5e, 0, 0});
    auto call = [&](uint32_t cmd, uint32_t config, uint32_t offset, std::vector<uint8_t>& data) {
        auto r = std::make_unique<hostsim::kernel::BaseNvmRecord>();
        memset(r.get(), 0, sizeof(*r));
        r->Command = cmd;
        r->Config = config;
        r->Offset = offset;
        r->Length = (uint32_t)data.size();
        memcpy(r->Data, data.data(), data.size());
        r->Status = hostsim::kernel::kStatusPreset;
        EXPECT_EQ(vmk_MgmtUserCallbackInvokeInt(h, 0, hostsim::kernel::kCallbackNvm, 2, &handle, r.get()), 0);
        memcpy(data.data(), r->Data, data.size());
        return r->Status;
    };
    Descriptor version = command(0x0001);
    std::vector<uint8_t> out(version.bytes.begin(), version.bytes.end());
    EXPECT_EQ(call(12, 0x15720000u | 0xF00, 0, out), 0u);
    std::vector<uint8_t> back(32, 0);
    EXPECT_EQ(call(11, 0x15720000u | 0xF00, 0, back), 0u);
    EXPECT_EQ(back[2] | back[3] << 8, 0x0001);
    EXPECT_EQ(back[30], 15);
    vmk_MgmtUserDestroy(h);
}

}  // namespace
