// The fault knobs of the simulated 40-gigabit adapter, as a table: each knob against what a
// driver of the device sees, unset and set; and the firmware object `hostsim show` prints.
#include <functional>
#include <sstream>

#include "host/fault_knobs.h"
#include "hostsim/cli.h"
#include "test_selk_support.h"

namespace {

using selktest::command;
using selktest::Descriptor;
using selktest::Rings;
using selktest::run;
using selktest::SelkHost;

// Runs one table row at a time on the same function: probe with the knob clear, set it, probe
// again, then clear it and let time pass. Each probe reduces what it sees to one signed 64-bit
// number, so registers, return codes and errno values share the two expected columns.
TEST_F(SelkHost, EachKnobChangesWhatTheDeviceShows) {
    using Probe = std::function<int64_t(SelkHost&, hostsim::Function&)>;
    auto reg = [](uint32_t offset, uint32_t mask) {
        return Probe([=](SelkHost& t, hostsim::Function& f) { return (int64_t)(t.rd(f, offset) & mask); });
    };
    // Asks for resource 1, keeps the answer, then releases. Without the release, the second probe
    // would meet the hold left by the first instead of the knob's effect. The release is sent even
    // after a refusal, and its own result is not looked at.
    auto retval = [](uint16_t opcode) {
        return Probe([=](SelkHost& t, hostsim::Function& f) {
            Descriptor d = command(opcode);
            d.set16(16, 1);
            d.set16(18, 1);
            const int64_t rc = run(t.model(f), d).retval();
            Descriptor release = command(0x0009);
            release.set16(16, 1);
            run(t.model(f), release);
            return rc;
        });
    };
    auto versionWord = [](size_t at) {
        return Probe(
            [=](SelkHost& t, hostsim::Function& f) { return (int64_t)run(t.model(f), command(0x0001)).u16(at); });
    };
    // Walks the 32-byte records of the reply, whose number stands in dword 20 of the write-back.
    // The id is the first 16 bits of a record and `field` is a byte offset into it:
    // capability(242, 8) returns bytes 8 to 11 of the record with id 242, or -1 if none has that
    // id.
    auto capability = [](uint16_t id, size_t field) {
        return Probe([=](SelkHost& t, hostsim::Function& f) {
            std::vector<uint8_t> b(8192, 0);
            Descriptor d = run(t.model(f), command(0x000B), &b);
            for (uint32_t i = 0; i < d.u32(20); ++i) {
                uint16_t cap;
                uint32_t v;
                memcpy(&cap, &b[i * 32], 2);
                memcpy(&v, &b[i * 32 + field], 4);
                if (cap == id) {
                    return (int64_t)v;
                }
            }
            return (int64_t)-1;
        });
    };
    auto count = [](uint16_t opcode) {
        return Probe([=](SelkHost& t, hostsim::Function& f) {
            std::vector<uint8_t> b(8192, 0);
            return (int64_t)run(t.model(f), command(opcode), &b).u32(20);
        });
    };
    // An answered command gives its return value, 0 or more. An unanswered one gives -1, or -2 if
    // a bit of `lengthMask` is set in register 0x80240, so silence and a critical error stay
    // apart. A mask of 0 can only give -1.
    auto ringAnswer = [](uint32_t lengthMask) {
        return Probe([=](SelkHost& t, hostsim::Function& f) {
            Rings q{t, f, 0x80040};
            q.up();
            Descriptor d = command(0x0001);
            const bool answered = q.send(d);
            return answered ? (int64_t)d.retval() : -1 - (int64_t)(t.rd(f, 0x80240) & lengthMask ? 1 : 0);
        });
    };
    // Goes through the base driver's pass-through instead of the rings. `bd_busy` counts busy
    // answers, so with the value 1 this single transfer uses up the one -EBUSY.
    auto driver = [](hostsim::Function& f) {
        hostsim::NvmRequest r;
        r.command = 12;
        r.config = 0x15720000u | 0xF00;
        Descriptor d = command(0x0001);
        r.data.assign(d.bytes.begin(), d.bytes.end());
        return (int64_t)f.model().nvmAccess(r);
    };
    // In the `unset` column -2 means any nonzero value. In the `set` column it is an ordinary
    // result, as in the `aq_critical` row.
    struct Case {
        const char* knob;
        int64_t value;
        Probe probe;
        int64_t unset, set;
    } cases[] = {
        {"fw_version", 0x00090005, versionWord(24), hostsim::selk::kFirmwareMajor, 9},
        {"fw_version", 0x00090005, versionWord(26), hostsim::selk::kFirmwareMinor, 5},
        {"api_version", 0x010700, versionWord(30), 15, 7},
        {"fw_busy", 1, ringAnswer(0), 0, 12},
        {"fw_fail_opcode", 0x0001, ringAnswer(0), 0, 5},
        {"fw_no_answer", 1, ringAnswer(0x40000000), 0, -1},
        {"aq_critical", 1, ringAnswer(0x40000000), 0, -2},
        {"tools_owner", 1,
         [](SelkHost& t, hostsim::Function& f) {
             // The high half is widened before the shift, since shifting a 32-bit value by 32 is
             // undefined.
             const uint64_t base = (uint64_t)t.rd(f, 0x80140) << 32 | t.rd(f, 0x80040);
             return (int64_t)(base == hostsim::selk::kForeignRingAddress);
         },
         0, 1},
        {"nvm_lock_held", 10000, retval(0x0008), 0, 12},
        {"fw_recovery", 0x0B, reg(0x83048, 0xFF0000), 0, 0x0B0000},
        {"caps_need_more", 3, count(0x000A), 17, 20},
        {"npar", 1, capability(3, 4), 0, 1},
        {"vantz_mode", 2, capability(241, 8), 0, 2},
        {"fw_lockdown", 2, capability(242, 8), 0, 3},
        {"qalloc_invalid", 1, reg(0x1C0400, 0x80000000), 0x80000000, 0},
        {"csr_window_dead", 1,
         [](SelkHost&, hostsim::Function& f) {
             // Bit 31 enables the window; without it the data dword reads all ones even when the
             // window works, and the unset case would fail.
             f.writeConfig32(0x98, 0x1C0AB4 | 0x80000000u);
             return (int64_t)f.readConfig32(0x9C);
         },
         2, 0xFFFFFFFF},
        {"bar_unmapped", 1, [](SelkHost&, hostsim::Function& f) { return (int64_t)(f.readConfig32(0x10) & ~0xFu); }, -2,
         0},
        {"reset_stuck", 1,
         [](SelkHost& t, hostsim::Function& f) {
             t.wr(f, 0xB8190, 2);
             t.advanceMs(10000);
             return (int64_t)(t.rd(f, 0xB8188) & 3);
         },
         0, 2},
        {"uld_late", 60000,
         [](SelkHost& t, hostsim::Function& f) {
             // The wait of 10000 ms is long enough for a normal reload but shorter than the knob's
             // 60000, so the two loaded bits are still clear when it is set.
             t.wr(f, 0xB8190, 1);
             t.advanceMs(10000);
             return (int64_t)(t.rd(f, 0xB6008) & 0x18);
         },
         0x18, 0},
        {"bd_busy", 1, [driver](SelkHost&, hostsim::Function& f) { return driver(f); }, 0, -EBUSY},
        {"register_fail", 1,
         [](SelkHost&, hostsim::Function& f) {
             uint32_t v = 0;
             return (int64_t)f.readRegister(0x9C000, &v);
         },
         1, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.knob);
        // Stops the whole test at a name the knob table lacks, before any probe runs.
        ASSERT_NE(hostsim::findFaultKnob(hostsim::KnobPlace::Function, c.knob), nullptr);
        hostsim::Function& f = fn("0000:5e:00.1");
        const int64_t unset = c.probe(*this, f);
        if (c.unset == -2) {
            EXPECT_NE(unset, 0);  // any address
        } else {
            EXPECT_EQ(unset, c.unset);
        }
        setFault(f, c.knob, c.value);
        EXPECT_EQ(c.probe(*this, f), c.set);
        setFault(f, c.knob, 0);
        // 100000 ms outlasts the longest time in the table, the 60000 of `uld_late`, so no row
        // inherits a reset or hold from the one before.
        advanceMs(100000);  // whatever the knob started is over
    }
}

// The command gets only the host's directory and a location, so the knobs and the reset written
// here must reach it through that directory.
TEST_F(SelkHost, ShowPrintsTheFirmwareObject) {
    hostsim::Function& f = fn();
    setFault(f, "nvm_lock_held", 2000);
    setFault(f, "tools_owner", 1);
    wr(f, 0xB8190, 2);
    std::ostringstream out, err;
    ASSERT_EQ(hostsim::hostsimMain({"show", host.dir, "0000:5e:00.0"}, out, err), 0) << err.str();
    const nlohmann::json fw = nlohmann::json::parse(out.str())["firmware"];
    EXPECT_EQ(fw["firmware_version"], "8.30");
    EXPECT_EQ(fw["api_version"], "1.15");
    EXPECT_EQ(fw["mode"], "normal");
    EXPECT_EQ(fw["tools_queue"]["state"], "another agent");
    // The other agent's holds start when the firmware first sees their knobs: here, at the
    // show (another process), after the reset.
    EXPECT_EQ(fw["nvm_resource"]["holder"], "another agent");
    // Only the sign is checked: the clock is not held here, so how much of the 2000 ms remains
    // depends on the time the test takes.
    EXPECT_GT(fw["nvm_resource"]["ms_left"].get<int>(), 0);
    EXPECT_EQ(fw["reset"]["state"], "global");
    EXPECT_EQ(fw["reset"]["running"], true);
    // Families without a firmware report show none.
    std::ostringstream gigabit;
    // A fresh stream is needed because `out` still holds the first report, and two JSON documents
    // in a row would not parse.
    ASSERT_EQ(hostsim::hostsimMain({"show", host.dir, "0000:18:00.0"}, gigabit, err), 0);
    EXPECT_FALSE(nlohmann::json::parse(gigabit.str()).contains("firmware"));
}

}  // namespace
