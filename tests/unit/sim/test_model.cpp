// The device model frame: configuration space, BAR0 with model hooks, persistent memories
// and the plain model's NVM transfers.
#include <gtest/gtest.h>

#include <cerrno>

#include "model/device_model.h"
#include "model/function.h"
#include "test_host_fixture.h"

using hostsim::Function;
using hostsim::NvmRequest;
using hostsim::PciLocation;

namespace {

// The location must parse, since the result is dereferenced unchecked. Keep h alive for as long as
// the pointer is used.
Function* fn(simtest::TempHost& h, const char* location) { return h.host->function(*PciLocation::parse(location)); }

// Walks the capability list of the first 256 bytes; answers the offset of `id` or 0.
uint32_t findCapability(Function* f, uint8_t id) {
    // Register 0x34 points to the first entry. The low two bits of a capability pointer are
    // reserved and are masked off here and at each step.
    uint32_t at = f->readConfig32(0x34) & 0xFC;
    // The 192 bytes after the 64-byte header hold at most 48 aligned entries, so a list that loops
    // still ends.
    for (int guard = 0; at != 0 && guard < 48; ++guard) {
        uint32_t head = f->readConfig32(at);
        // The low byte is the id and the next byte the link: 0x5005 is id 0x05 with the next entry
        // at 0x50.
        if ((head & 0xFF) == id) {
            return at;
        }
        at = (head >> 8) & 0xFC;
    }
    return 0;
}

// The extended list starts at 0x100 and ends when a link falls below that, normally with 0. The
// guard stops a list that loops.
uint32_t findExtendedCapability(Function* f, uint16_t id) {
    uint32_t at = 0x100;
    for (int guard = 0; at >= 0x100 && guard < 64; ++guard) {
        uint32_t head = f->readConfig32(at);
        if ((head & 0xFFFF) == id) {
            return at;
        }
        // The id takes the low 16 bits and the link the top 12, so a head of 0x15010003 is id 3
        // with the next entry at 0x150.
        at = head >> 20;
    }
    return 0;
}

}  // namespace

TEST(ConfigSpace, HeaderAndCapabilitiesComeFromTheIdentity) {
    simtest::TempHost h;
    Function* f = fn(h, "0000:af:00.0");
    const auto& d = f->description();
    EXPECT_EQ(f->readConfig32(0x08), 0x02000000u | d.revision);  // class and revision
    EXPECT_EQ(f->readConfig32(0x2C), (uint32_t)d.subsystemId << 16 | d.subsystemVendorId);
    // The low four bits of a memory BAR are type flags, not address. The upper half of the 64-bit
    // address sits in the next register.
    EXPECT_EQ(f->readConfig32(0x10) & ~0xFu, (uint32_t)d.bar0Address);
    EXPECT_EQ(f->readConfig32(0x14), (uint32_t)(d.bar0Address >> 32));
    EXPECT_NE(f->readConfig32(0x3C) & 0xFF, 0u);  // interrupt line
    EXPECT_NE(findCapability(f, 0x10), 0u);       // PCI Express
    EXPECT_NE(findCapability(f, 0x05), 0u);       // MSI
    EXPECT_NE(findCapability(f, 0x11), 0u);       // MSI-X
    // The serial number sits where the 100-gigabit family reads it, and the extended
    // list leads there; the serial is built from the MAC address.
    EXPECT_EQ(findExtendedCapability(f, 3), 0x150u);
    // The offset depends on the family: this function has its serial number at 0x140, not 0x150.
    EXPECT_EQ(hostsim::serialNumberOffset(fn(h, "0000:5e:00.0")->description()), 0x140u);
    EXPECT_EQ(f->readConfig32(0x154), 0xFE000003u);  // 02:00:af:00:00:03 -> ...fe000003
    // The upper half of the serial: the MAC's first three bytes 02 00 AF followed by FF, which
    // together with the FE below pads six bytes to eight.
    EXPECT_EQ(f->readConfig32(0x158), 0x0200AFFFu);
}

TEST(ConfigSpace, ReadsAndWritesStayInsideTheFourKilobytes) {
    simtest::TempHost h;
    Function* f = fn(h, "0000:18:00.0");
    uint8_t buf[8] = {};
    EXPECT_TRUE(f->readConfig(4092, buf, 4));
    // 4093 + 4 ends at 4097, one byte past the space, so the whole read is refused.
    EXPECT_FALSE(f->readConfig(4093, buf, 4));
    EXPECT_FALSE(f->readConfig(0xFFFFFFFF, buf, 2));  // no wrap-around
    EXPECT_FALSE(f->writeConfig(4096, buf, 1));
    // This call has no way to report failure, so an offset outside the space reads as all ones, as
    // on a bus where nothing answers.
    EXPECT_EQ(f->readConfig32(4096), 0xFFFFFFFFu);
    ASSERT_TRUE(f->writeConfig32(0xFFC, 0xA5A5A5A5));
    // A second host opened on the same directory sees the value, so the write went to storage and
    // not just into f's memory.
    EXPECT_EQ(hostsim::Host::open(h.dir)->function(f->description().location)->readConfig32(0xFFC), 0xA5A5A5A5u);
}

TEST(Registers, PlainModelKeepsValuesAndRefusesBadOffsets) {
    simtest::TempHost h(simtest::mixedDescription());
    Function* f = fn(h, "0000:81:00.1");  // a gigabit id no family model builds
    uint32_t v = 1;
    EXPECT_TRUE(f->readRegister(0x8, &v));
    // v started as 1, so the zero comes from the read: a register nobody wrote reads as 0.
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(f->writeRegister(0x8, 0xDEADBEEF));
    EXPECT_TRUE(f->readRegister(0x8, &v));
    EXPECT_EQ(v, 0xDEADBEEFu);
    EXPECT_FALSE(f->readRegister(0x9, &v));                        // not aligned
    EXPECT_FALSE(f->writeRegister(f->description().bar0Size, 1));  // past BAR0
    EXPECT_FALSE(f->readRegister(0, nullptr));

    // Offset 0x8 worked just above, so the refusals that follow come from the fault alone.
    f->update([](hostsim::FunctionDescription& d) { d.faults["register_fail"] = 1; });
    EXPECT_FALSE(f->readRegister(0x8, &v));
    EXPECT_FALSE(f->writeRegister(0x8, 1));
}

namespace {
// A family model that answers one register itself and counts the writes it sees.
class CountingModel : public hostsim::DeviceModel {
public:
    using DeviceModel::DeviceModel;
    // Offset 0x100 is answered here and never reaches the stored registers. Its value shows how
    // many writes the model has seen; other offsets go to the base model.
    bool readRegister(uint32_t offset, uint32_t* value) override {
        if (offset == 0x100) {
            *value = 0x1234 + writes;
            return true;
        }
        return DeviceModel::readRegister(offset, value);
    }
    bool writeRegister(uint32_t offset, uint32_t value) override {
        ++writes;
        // The count goes up before this test, so a refused write is counted too. For 0x200 the
        // base model is not called and nothing is stored.
        return offset != 0x200 && DeviceModel::writeRegister(offset, value);
    }
    uint32_t writes = 0;
};
}  // namespace

TEST(Registers, AFamilyModelHooksTheFunctionsOfItsFamily) {
    // Registered before the host is opened, so the factory is in place whenever the host builds
    // its models.
    hostsim::registerDeviceModel("40g", [](Function& f) { return std::make_unique<CountingModel>(f); });
    simtest::TempHost h;
    Function* hooked = fn(h, "0000:5e:00.0");
    Function* plain = fn(h, "0000:af:00.0");
    uint32_t v = 0;
    EXPECT_TRUE(hooked->writeRegister(0x0, 7));
    EXPECT_FALSE(hooked->writeRegister(0x200, 7));
    EXPECT_TRUE(hooked->readRegister(0x100, &v));
    // 0x1234 + 2: both writes reached the hook, including the one it refused.
    EXPECT_EQ(v, 0x1236u);
    EXPECT_TRUE(hooked->readRegister(0x0, &v));
    EXPECT_EQ(v, 7u);
    EXPECT_TRUE(plain->readRegister(0x100, &v));
    EXPECT_EQ(v, 0u);
    // The registration does not belong to h and would reach later tests, so it is taken back here.
    // The checks above are EXPECTs, so a failed one still gets to this line.
    hostsim::registerDeviceModel("40g", nullptr);
}

TEST(Memories, PersistBoundAndErase) {
    simtest::TempHost h;
    Function* f = fn(h, "0000:18:00.0");
    const uint32_t size = f->memorySize("nvm");
    ASSERT_EQ(size, 0x20000u);
    uint8_t b[4] = {};
    ASSERT_TRUE(f->readMemory("nvm", 0, b, 4));
    EXPECT_EQ(b[0], 0xFF);  // made erased
    // Ends exactly at the last byte. The same four bytes one offset further would cross the end
    // and are refused.
    ASSERT_TRUE(f->writeMemory("nvm", size - 4, "\x01\x02\x03\x04", 4));
    EXPECT_FALSE(f->writeMemory("nvm", size - 3, "\x01\x02\x03\x04", 4));
    // Offset plus length wraps to 1 in 32 bits, so a bounds check on the plain sum would let this
    // through.
    EXPECT_FALSE(f->readMemory("nvm", 0xFFFFFFFF, b, 2));
    EXPECT_FALSE(f->readMemory("nope", 0, b, 1));

    // The first host stays open, so two hosts now share one directory.
    auto other = hostsim::Host::open(h.dir);  // the next run
    Function* g = other->function(f->description().location);
    ASSERT_TRUE(g->readMemory("nvm", size - 4, b, 4));
    EXPECT_EQ(b[3], 0x04);
    ASSERT_TRUE(g->eraseMemory("nvm", size - 2, 2));
    // Read through the first host after the second erased: f must show the change and not an older
    // copy. Of 01 02 03 04 only the last two bytes become FF.
    ASSERT_TRUE(f->readMemory("nvm", size - 4, b, 4));
    EXPECT_EQ(b[1], 0x02);
    EXPECT_EQ(b[2], 0xFF);
    EXPECT_EQ(b[3], 0xFF);
}

TEST(PlainModelNvm, ReadsWritesAndErasesTheNvmMemory) {
    simtest::TempHost h;
    Function* f = fn(h, "0000:af:00.0");
    auto& model = f->model();
    NvmRequest w{12, 0x15920000u | hostsim::kNvmSingle, 0x40, {1, 2, 3, 4}};
    EXPECT_EQ(model.nvmAccess(w), 0);
    // Asks for two bytes more than were written; those come back as FF, the erased state. Command
    // 11 reads and 12 writes.
    NvmRequest r{11, 0x15920000u | hostsim::kNvmSingle, 0x40, std::vector<uint8_t>(6, 0)};
    EXPECT_EQ(model.nvmAccess(r), 0);
    EXPECT_EQ(r.data, (std::vector<uint8_t>{1, 2, 3, 4, 0xFF, 0xFF}));
    // Covers 0 to 0x7F and so the bytes at 0x40. The zeros in the request are not stored: the
    // range reads back as FF.
    NvmRequest e{12, 0x15920000u | hostsim::kNvmErase, 0, std::vector<uint8_t>(0x80, 0)};
    EXPECT_EQ(model.nvmAccess(e), 0);
    NvmRequest r2{11, hostsim::kNvmSingle, 0x40, std::vector<uint8_t>(2, 0)};
    EXPECT_EQ(model.nvmAccess(r2), 0);
    EXPECT_EQ(r2.data, (std::vector<uint8_t>{0xFF, 0xFF}));
    // The first byte is the last of the memory and the second lies past it, so the request fails
    // as a whole.
    NvmRequest past{11, hostsim::kNvmSingle, f->memorySize("nvm") - 1, std::vector<uint8_t>(2, 0)};
    EXPECT_EQ(model.nvmAccess(past), -EFAULT);
}

TEST(PlainModelNvm, AdminQueueResultAndEvents) {
    simtest::TempHost h;
    auto& model = fn(h, "0000:3b:00.0")->model();  // a family without a model of its own
    NvmRequest send{12, hostsim::kNvmAqExecute, 0x0701, {9, 8, 7}};
    EXPECT_EQ(model.nvmAccess(send), 0);
    // The buffer is one byte longer than what was sent. The 0xEE filling shows that the spare byte
    // is set to 0 and not left alone.
    NvmRequest result{11, hostsim::kNvmAqExecute, 0, std::vector<uint8_t>(4, 0xEE)};
    EXPECT_EQ(model.nvmAccess(result), 0);
    EXPECT_EQ(result.data, (std::vector<uint8_t>{9, 8, 7, 0}));
    NvmRequest event{11, hostsim::kNvmAqEvent, 0x0703, std::vector<uint8_t>(2, 0)};
    // An empty event queue is an error answer, not an empty success. The same request can be used
    // again once an event is queued.
    EXPECT_EQ(model.nvmAccess(event), -ENOENT);
    model.queueEvent({5, 6, 7});
    EXPECT_EQ(model.nvmAccess(event), 0);
    // The event has three bytes and the buffer two: the answer is cut to the buffer and still
    // counts as success.
    EXPECT_EQ(event.data, (std::vector<uint8_t>{5, 6}));
}

TEST(PlainModelNvm, FaultKnobsGiveBusyAndErrorAnswers) {
    simtest::TempHost h;
    Function* f = fn(h, "0000:af:00.0");
    // This knob counts down: 2 gives two busy answers, then the third access goes through.
    f->update([](hostsim::FunctionDescription& d) { d.faults["nvm_busy"] = 2; });
    NvmRequest r{11, hostsim::kNvmSingle, 0, std::vector<uint8_t>(2, 0)};
    EXPECT_EQ(f->model().nvmAccess(r), hostsim::kNvmBusy);
    EXPECT_EQ(f->model().nvmAccess(r), hostsim::kNvmBusy);
    EXPECT_EQ(f->model().nvmAccess(r), 0);
    // This knob does not count down. It is set as a positive errno, comes back negated on each
    // access, and lasts until it is set to 0.
    f->update([](hostsim::FunctionDescription& d) { d.faults["nvm_errno"] = EBUSY; });
    EXPECT_EQ(f->model().nvmAccess(r), -EBUSY);
    EXPECT_EQ(f->model().nvmAccess(r), -EBUSY);
    f->update([](hostsim::FunctionDescription& d) { d.faults["nvm_errno"] = 0; });
    EXPECT_EQ(f->model().nvmAccess(r), 0);
}
