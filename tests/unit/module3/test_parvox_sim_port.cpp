// The port side of the simulated Tqk/Vqh firmware and its small services: PHY abilities by
// report mode, the link and its status event, the topology lookup, the module EEPROM,
// the alternate RAM, sideband registers and the firmware-log configuration.
#include <cstring>

#include "model/parvox/parvox_firmware.h"
#include "test_parvox_sim_support.h"

namespace parvoxsim {
namespace {

using namespace hostsim::parvox;

class ParvoxSimPort : public ParvoxSimTest {
protected:
    Reply Abilities(uint16_t mode) {
        Descriptor d = Command(kOpGetPhyAbilities, kPhyAbilitiesBytes);
        d.set16(18, mode);
        return Start(kNormalWindow, d);
    }
    Reply Link(uint8_t events) {
        Descriptor d = Command(kOpGetLinkInfo, kLinkInfoBytes);
        d.set8(18, events);
        return Start(kNormalWindow, d);
    }
    static uint64_t U64(const std::vector<uint8_t>& b, size_t at) {
        uint64_t v = 0;
        memcpy(&v, &b[at], 8);
        return v;
    }
};

TEST_F(ParvoxSimPort, AbilitiesLinkAndTheLinkEvent) {
    Make();
    Reply r = Abilities(2 | 1);  // with media, qualified modules
    ASSERT_EQ(r.answer.retval(), 0);
    EXPECT_EQ(r.answer.dataLength(), kPhyAbilitiesBytes);
    const uint64_t types = U64(r.buffer, 0);
    EXPECT_NE(types & 1ull << 12, 0u);  // 10GBASE-T
    uint32_t id = 0;
    memcpy(&id, &r.buffer[22], 4);
    EXPECT_EQ(id, kPhyId);
    EXPECT_EQ(r.buffer[35] & 1, 1);
    EXPECT_EQ(Abilities(0x10).answer.retval(), hostsim::admin::kRcInvalid);

    r = Link(0x03);  // turn link status events on
    ASSERT_EQ(r.answer.retval(), 0);
    EXPECT_EQ(r.buffer[2], 0x41);       // up, media available
    EXPECT_EQ(Word(r.buffer, 10), 32);  // 10 Gb/s
    EXPECT_EQ(U64(r.buffer, 16), 1ull << 12);

    // Powering the PHY down through the configuration takes the link down and posts the
    // link event; the active abilities show the configuration.
    std::vector<uint8_t> cfg(26, 0);
    const uint64_t only10g = 1ull << 12;
    memcpy(cfg.data(), &only10g, 8);
    cfg[16] = 0x04 | 0x08 | 0x20;
    ASSERT_EQ(Start(kNormalWindow, Command(kOpSetPhyConfig, 26, true), cfg).answer.retval(), 0);
    EXPECT_NE(Rd(kRegFirmwareState) & kEventPendingFunction0, 0u);
    r = Start(kNormalWindow, Command(kOpGetEvent, 4096));
    EXPECT_EQ(r.answer.opcode(), kOpGetLinkInfo);
    EXPECT_EQ(r.buffer[2] & 1, 0);
    r = Abilities(4);
    EXPECT_EQ(U64(r.buffer, 0), only10g);
    EXPECT_NE(r.buffer[16] & 0x04, 0);
    EXPECT_EQ(Link(0x00).buffer[2] & 1, 0);

    // With the link event masked, powering up again posts nothing.
    Descriptor mask = Command(kOpSetEventMask);
    mask.set16(24, 0x0002);
    ASSERT_EQ(Start(kNormalWindow, mask).answer.retval(), 0);
    cfg[16] = 0x08 | 0x20;
    ASSERT_EQ(Start(kNormalWindow, Command(kOpSetPhyConfig, 26, true), cfg).answer.retval(), 0);
    EXPECT_EQ(Rd(kRegFirmwareState) & kEventPendingFunction0, 0u);
    EXPECT_EQ(Link(0x00).buffer[2] & 1, 1);
    // A type the PHY lacks is refused.
    const uint64_t fiber = 1ull << 14;
    memcpy(cfg.data(), &fiber, 8);
    EXPECT_EQ(Start(kNormalWindow, Command(kOpSetPhyConfig, 26, true), cfg).answer.retval(),
              hostsim::admin::kRcInvalid);
}

TEST_F(ParvoxSimPort, TopologyLookupAndTheModuleCage) {
    Make();
    Descriptor d = Command(kOpTopologyHandle);
    d.set8(18, kTopology[0].type);
    d.set8(19, 0);
    Reply r = Start(kToolsWindow, d);
    EXPECT_EQ(r.answer.retval(), 0);
    EXPECT_EQ(r.answer.u16(20), kTopology[0].handle);
    EXPECT_EQ(r.answer.u8(22), kTopology[0].partNumber);
    d.set8(19, 1);  // no second node of that type
    EXPECT_EQ(Start(kToolsWindow, d).answer.retval(), hostsim::admin::kRcNoEntry);

    // The module EEPROM: an empty cage answers an I/O error, a plugged SR module its bytes.
    Descriptor sff;
    sff.set16(0, hostsim::admin::kFlagToFirmware | hostsim::admin::kFlagBuffer);
    sff.set16(2, kOpSffEeprom);
    sff.set16(4, 4);
    sff.set16(18, 0xA0 >> 1);
    sff.set16(20, 0);
    EXPECT_EQ(Start(kToolsWindow, sff, {0, 0, 0, 0}).answer.retval(), kRcIoError);
    Knob("module", (int64_t)ModuleKind::Sr);
    r = Start(kToolsWindow, sff, {0, 0, 0, 0});
    ASSERT_EQ(r.answer.retval(), 0);
    const std::array<uint8_t, 512> contents = moduleEepromContents(ModuleKind::Sr);
    EXPECT_EQ(std::vector<uint8_t>(r.buffer.begin(), r.buffer.begin() + 4),
              std::vector<uint8_t>(contents.begin(), contents.begin() + 4));
    sff.set16(20, 0x100);
    EXPECT_EQ(Start(kToolsWindow, sff, {0, 0, 0, 0}).answer.retval(), hostsim::admin::kRcInvalid);
}

TEST_F(ParvoxSimPort, AlternateRamSidebandAndFirmwareLog) {
    Make();
    Descriptor w = Command(kOpWriteAltRam);
    w.set32(16, 64);
    w.set32(20, 0x80001234);
    w.set32(24, 2047);
    w.set32(28, 7);
    ASSERT_EQ(Start(kToolsWindow, w).answer.retval(), 0);
    Descriptor rd = Command(kOpReadAltRam);
    rd.set32(16, 2047);
    rd.set32(24, 64);
    Reply r = Start(kToolsWindow, rd);
    EXPECT_EQ(r.answer.u32(20), 7u);
    EXPECT_EQ(r.answer.u32(28), 0x80001234u);
    rd.set32(16, 2048);
    EXPECT_EQ(Start(kToolsWindow, rd).answer.retval(), hostsim::admin::kRcInvalid);
    // Another process of the host sees the same RAM.
    EXPECT_EQ(model().aci()->ram().state().alternateRam[64], 0x80001234u);

    std::vector<uint8_t> message = {3, 0, 1, 0x40, 0x0F, 0, 0x34, 0x12, 0, 0, 0, 0, 0xEF, 0xBE, 0xAD, 0xDE};
    Descriptor sb;
    sb.set16(0, hostsim::admin::kFlagToFirmware | hostsim::admin::kFlagBuffer);
    sb.set16(2, kOpSideband);
    sb.set16(4, 16);
    sb.set16(16, 16);
    ASSERT_EQ(Start(kToolsWindow, sb, message).answer.retval(), 0);
    message.resize(12);
    message[2] = 0;
    sb.set16(4, 12);
    sb.set16(16, 12);
    r = Start(kToolsWindow, sb, message);
    ASSERT_EQ(r.answer.retval(), 0);
    uint32_t data = 0;
    memcpy(&data, &r.buffer[4], 4);
    EXPECT_EQ(data, 0xDEADBEEFu);

    Descriptor log = Command(kOpFwlogGet, 4096);
    log.set8(16, 4);
    r = Start(kToolsWindow, log);
    ASSERT_EQ(r.answer.retval(), 0);
    EXPECT_EQ(r.answer.u16(22), kFwlogModules);
    EXPECT_EQ(r.answer.u16(20), kFwlogResolution);
    EXPECT_EQ(r.answer.dataLength(), kFwlogModules * 4);
}

}  // namespace
}  // namespace parvoxsim
