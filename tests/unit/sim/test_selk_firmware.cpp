// The simulated 40-gigabit firmware's commands: versions, the NVM resource, capabilities,
// the NVM read, switch and register commands, the debug dump and the alternate RAM.
#include "model/selk/selk_flash_layout.h"
#include "test_selk_support.h"

namespace {

using selktest::command;
using selktest::Descriptor;
using selktest::run;
using selktest::SelkHost;

Descriptor request(uint16_t access) {
    Descriptor d = command(0x0008);
    d.set16(16, 1);
    d.set16(18, access);
    return d;
}

Descriptor release() {
    Descriptor d = command(0x0009);
    d.set16(16, 1);
    return d;
}

TEST_F(SelkHost, VersionsFollowTheKnobs) {
    struct Case {
        const char* location;
        int64_t fw, api;
        uint16_t fwMajor, fwMinor, apiMajor, apiMinor;
    } cases[] = {
        {"0000:5e:00.0", 0, 0, hostsim::selk::kFirmwareMajor, hostsim::selk::kFirmwareMinor, 1, 15},
        {"0000:60:00.0", 0, 0, hostsim::selk::kFirmwareMajor, hostsim::selk::kFirmwareMinor, 1, 12},
        {"0000:5e:00.1", 0x00040002, 0x020100, 4, 2, 2, 1},
    };
    for (const Case& c : cases) {
        hostsim::Function& f = fn(c.location);
        setFault(f, "fw_version", c.fw);
        setFault(f, "api_version", c.api);
        const Descriptor d = run(model(f), command(0x0001));
        EXPECT_EQ(d.retval(), 0) << c.location;
        EXPECT_EQ(d.u16(24), c.fwMajor) << c.location;
        EXPECT_EQ(d.u16(26), c.fwMinor) << c.location;
        EXPECT_EQ(d.u16(28), c.apiMajor) << c.location;
        EXPECT_EQ(d.u16(30), c.apiMinor) << c.location;
    }
}

TEST_F(SelkHost, NvmResourceGrantsHoldsAndExpiresOnVirtualTime) {
    hostsim::Function& f = fn();
    hostsim::selk::SelkModel& m = model(f);
    Descriptor grant = run(m, request(1));
    ASSERT_EQ(grant.retval(), 0);
    EXPECT_EQ(grant.u32(20), hostsim::selk::kNvmReadHoldMs);
    // This function still holds it: refused (10), with the time left.
    advanceMs(1000);
    Descriptor second = run(m, request(1));
    EXPECT_EQ(second.retval(), 10);
    EXPECT_LE(second.u32(20), hostsim::selk::kNvmReadHoldMs - 1000);
    EXPECT_GT(second.u32(20), 0u);
    EXPECT_EQ(m.report()["nvm_resource"]["holder"], "this function");
    // The grant lapses on virtual time: the next request is granted again.
    advanceMs(hostsim::selk::kNvmReadHoldMs);
    Descriptor after = run(m, request(2));
    ASSERT_EQ(after.retval(), 0);
    EXPECT_EQ(after.u32(20), hostsim::selk::kNvmWriteHoldMs);
    EXPECT_EQ(run(m, release()).retval(), 0);
    EXPECT_EQ(m.report()["nvm_resource"]["holder"], "none");
    EXPECT_EQ(run(m, request(1)).retval(), 0);
    EXPECT_EQ(run(m, release()).retval(), 0);
    EXPECT_EQ(run(m, release()).retval(), 0);  // releasing what nobody holds is no fault
    // Bad requests.
    EXPECT_NE(run(m, request(3)).retval(), 0);
}

TEST_F(SelkHost, AnotherAgentHoldsTheNvmForTheKnobsTime) {
    hostsim::Function& f = fn();
    hostsim::selk::SelkModel& m = model(f);
    setFault(f, "nvm_lock_held", 5000);
    Descriptor busy = run(m, request(1));
    EXPECT_EQ(busy.retval(), 12);
    EXPECT_GT(busy.u32(20), 0u);
    EXPECT_LE(busy.u32(20), 5000u);
    EXPECT_EQ(run(m, release()).retval(), 1);  // not this function's to give back
    // NVM reads wait for the other agent too.
    Descriptor read = command(0x0701);
    read.set16(18, 2);
    std::vector<uint8_t> word(2, 0);
    EXPECT_EQ(run(m, read, &word).retval(), 12);
    EXPECT_EQ(m.report()["nvm_resource"]["holder"], "another agent");
    advanceMs(busy.u32(20));
    EXPECT_EQ(run(m, request(1)).retval(), 0);
    EXPECT_EQ(run(m, release()).retval(), 0);
    // The same value is one hold; a new value is a new one; 0 lets go.
    EXPECT_EQ(run(m, request(1)).retval(), 0);
    EXPECT_EQ(run(m, release()).retval(), 0);
    setFault(f, "nvm_lock_held", 60000);
    EXPECT_EQ(run(m, request(1)).retval(), 12);
    setFault(f, "nvm_lock_held", 0);
    EXPECT_EQ(run(m, request(1)).retval(), 0);
}

TEST_F(SelkHost, NvmReadAnswersTheShadowRamModulesAndTheFlash) {
    namespace sk = hostsim::selk;
    hostsim::Function& f = fn();
    hostsim::selk::SelkModel& m = model(f);
    auto read = [&](uint8_t module, uint32_t offset, uint16_t length, uint16_t* rc) {
        Descriptor d = command(0x0701);
        d.set8(16, 1);  // last command
        d.set8(17, module);
        d.set16(18, length);
        d.set32(20, offset);
        std::vector<uint8_t> b(length, 0xEE);
        d = run(m, d, &b);
        *rc = d.retval();
        if (d.retval() == 0) {
            EXPECT_EQ(d.dataLength(), length);
        }
        return b;
    };
    uint16_t rc = 0;
    std::vector<uint8_t> v = read(0, 2 * sk::kWordNvmVersion, 2, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(v[0] | v[1] << 8, sk::kFactoryNvmVersion);
    v = read(0, 2 * sk::kWordEtrackLow, 4, &rc);
    EXPECT_EQ((uint32_t)(v[0] | v[1] << 8 | v[2] << 16 | v[3] << 24), sk::kFactoryEtrack);
    // A module through its pointer word: word 0x16 points at the part-number block.
    v = read((uint8_t)sk::kWordPbaPointer, 2, 2, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(v[1], (uint8_t)sk::kFactoryPartNumber[0]);
    // A pointer word of 0xFFFF names no module (module 9's on this part).
    read(0x52, 0, 2, &rc);
    EXPECT_EQ(rc, sk::kRcNoEntry);
    // Past the shadow RAM module 0 reads the flash; past the chip it fails.
    v = read(0, 0x7FFFFE, 2, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(v[0], 0xFF);
    read(0, 0x800000, 1, &rc);
    EXPECT_NE(rc, 0);
    read(0, 0x1000000, 1, &rc);
    EXPECT_EQ(rc, sk::kRcInvalid);
    read(0, 0, 4097, &rc);
    EXPECT_EQ(rc, sk::kRcInvalid);
}

TEST_F(SelkHost, CapabilityListsCarryTheBringUpFactsAndTheKnobs) {
    hostsim::Function& f = fn("0000:5e:00.1");
    hostsim::selk::SelkModel& m = model(f);
    auto list = [&](uint16_t opcode) {
        std::vector<uint8_t> b(1536, 0);
        Descriptor d = run(m, command(opcode), &b);
        EXPECT_EQ(d.retval(), 0);
        std::map<uint16_t, std::array<uint32_t, 4>> caps;  // id -> major, number, logical, physical
        const uint32_t count = d.u32(20);
        EXPECT_EQ(count * 32, d.dataLength());
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = &b[i * 32];
            uint16_t id;
            uint32_t n, l, p;
            memcpy(&id, e, 2);
            memcpy(&n, e + 4, 4);
            memcpy(&l, e + 8, 4);
            memcpy(&p, e + 12, 4);
            caps[id] = {e[2], n, l, p};
        }
        return caps;
    };
    auto device = list(0x000B);
    EXPECT_EQ(device[5][1], 3u);    // two PFs valid
    EXPECT_EQ(device[3][1], 0u);    // NPAR off
    EXPECT_EQ(device[241][1], 0u);  // no Vantz mode
    EXPECT_EQ(device[242][0], 2u);  // lockdown bits need revision 2
    EXPECT_EQ(device[242][2], 0u);
    auto function = list(0x000A);
    EXPECT_EQ(function[66][1], 64u);  // transmit queue pairs
    EXPECT_EQ(function[66][3], 64u);  // base queue of PF 1
    EXPECT_EQ(function[99][3], 1u);   // MDIO port of PF 1's port
    EXPECT_EQ(function.count(3), 0u);

    struct Knob {
        const char* name;
        int64_t value;
        uint16_t id;
        int field;
        uint32_t expected;
    } knobs[] = {
        {"npar", 1, 3, 1, 1},          {"vantz_mode", 4, 241, 2, 4},  {"vantz_mode", 4, 241, 1, 1},
        {"fw_lockdown", 1, 242, 2, 1}, {"fw_lockdown", 2, 242, 2, 3},
    };
    for (const Knob& k : knobs) {
        setFault(f, k.name, k.value);
        EXPECT_EQ(list(0x000B)[k.id][k.field], k.expected) << k.name;
        setFault(f, k.name, 0);
    }
    // More elements than a first buffer holds: 16, the size needed, and the list after.
    setFault(f, "caps_need_more", 40);
    std::vector<uint8_t> first(1536, 0);
    Descriptor d = run(m, command(0x000B), &first);
    EXPECT_EQ(d.retval(), 16);
    EXPECT_GT(d.dataLength(), 1536);
    std::vector<uint8_t> bigger(d.dataLength(), 0);
    Descriptor again = run(m, command(0x000B), &bigger);
    EXPECT_EQ(again.retval(), 0);
    EXPECT_EQ(again.dataLength(), d.dataLength());
}

TEST_F(SelkHost, SwitchVsiAndRegisterCommands) {
    hostsim::Function& f = fn("0000:5e:00.1");
    hostsim::selk::SelkModel& m = model(f);
    std::vector<uint8_t> config(512, 0);
    Descriptor sw = run(m, command(0x0200), &config);
    ASSERT_EQ(sw.retval(), 0);
    EXPECT_EQ(config[0], 3);  // reported elements
    uint16_t vsi = 0, uplink = 0;
    bool found = false;
    for (int i = 0; i < 3; ++i) {
        const uint8_t* e = &config[16 + 16 * i];
        if (e[0] == 2) {  // the PF element: its uplink is the main VSI
            memcpy(&uplink, e + 4, 2);
        }
        if (e[0] == 19) {
            memcpy(&vsi, e + 2, 2);
            found = true;
        }
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(uplink, vsi);
    Descriptor params = command(0x0212);
    params.set16(16, vsi);
    std::vector<uint8_t> props(128, 0xEE);
    params = run(m, params, &props);
    EXPECT_EQ(params.retval(), 0);
    EXPECT_EQ(params.u16(18), 1);  // VSI number
    EXPECT_EQ(props[0], 0);

    // The debug register commands reach the physical registers; so do the receive-control ones.
    Descriptor dbg = command(0xFF03);
    dbg.set32(20, 0xB8128);
    dbg = run(m, dbg);
    EXPECT_EQ(dbg.retval(), 0);
    EXPECT_EQ(dbg.u32(28), 1u);  // port 2 disabled
    Descriptor w = command(0x0207);
    w.set32(20, 0x245980);
    w.set32(28, 0x30);
    EXPECT_EQ(run(m, w).retval(), 0);
    EXPECT_EQ(rd(f, 0x245980), 0x30u);
    Descriptor r = command(0x0206);
    r.set32(20, 0x245980);
    EXPECT_EQ(run(m, r).u32(28), 0x30u);
    Descriptor outside = command(0xFF03);
    outside.set32(20, 0x400000);
    EXPECT_NE(run(m, outside).retval(), 0);
    // The firmware's register access does not depend on the host's BAR.
    setFault(f, "register_fail", 1);
    EXPECT_EQ(run(m, r).retval(), 0);
}

TEST_F(SelkHost, DebugDumpWalksEveryTableOfACluster) {
    hostsim::selk::SelkModel& m = model(fn());
    for (uint8_t cluster : {0, 10}) {
        uint8_t table = 0;
        uint32_t index = 0;
        size_t bytes = 0;
        int calls = 0;
        while (table != 0xFF && calls < 100) {
            Descriptor d = command(0xFF08);
            d.set8(16, cluster);
            d.set8(17, table);
            d.set32(20, index == 0xFFFFFFFF ? 0 : index);
            std::vector<uint8_t> chunk(512, 0);
            d = run(m, d, &chunk);
            ASSERT_EQ(d.retval(), 0);
            bytes += d.dataLength();
            // Every answer moves on: the table, or the index within it.
            EXPECT_TRUE(d.u8(17) != table || d.u32(20) != index);
            table = d.u8(17);
            index = d.u32(20);
            ++calls;
        }
        EXPECT_EQ(table, 0xFF);
        EXPECT_EQ(index, 0xFFFFFFFFu);
        EXPECT_EQ(bytes, 2u * (1000 + 100u * cluster) + 500u);
    }
    Descriptor missing = command(0xFF08);
    missing.set8(16, 11);
    std::vector<uint8_t> chunk(512, 0);
    EXPECT_NE(run(m, missing, &chunk).retval(), 0);
}

TEST_F(SelkHost, AlternateRamHolds2048DwordsSharedByProcesses) {
    hostsim::Function& f = fn();
    Descriptor w = command(0x0900);
    w.set32(16, 2047);
    w.set32(20, 0x11111111);
    w.set32(24, 5);
    w.set32(28, 0x55555555);
    EXPECT_EQ(run(model(f), w).retval(), 0);
    hostsim::Function other(*host.host, f.description());
    Descriptor r = command(0x0902);
    r.set32(16, 2047);
    r.set32(24, 5);
    r = run(dynamic_cast<hostsim::selk::SelkModel&>(other.model()), r);
    EXPECT_EQ(r.u32(20), 0x11111111u);
    EXPECT_EQ(r.u32(28), 0x55555555u);
    Descriptor past = command(0x0900);
    past.set32(16, 2048);
    EXPECT_NE(run(model(f), past).retval(), 0);
    Descriptor indirect = command(0x0903);
    indirect.set32(16, 2040);
    indirect.set32(20, 9);  // beyond the end
    std::vector<uint8_t> b(36, 0);
    EXPECT_NE(run(model(f), indirect, &b).retval(), 0);
    Descriptor done = command(0x0904);
    done.set16(16, 1);
    done = run(model(f), done);
    EXPECT_EQ(done.retval(), 0);
    EXPECT_EQ(done.u8(16) & 2, 0);  // no reset needed
}

}  // namespace
