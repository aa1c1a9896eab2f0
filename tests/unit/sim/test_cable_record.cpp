// The cable record of a port: its text form (the parser's acceptances and refusals, the round
// trip), `hostsim set LOCATION wire.cable TEXT` with what it keeps and shows, the older open
// and short knobs on pair 0, and the line it takes down.
#include <gtest/gtest.h>

#include <sstream>

#include "hostsim/cli.h"
#include "test_host_fixture.h"
#include "wire/cable_record.h"
#include "wire/wire_knobs.h"

namespace {

using hostsim::wire::CableRecord;
using hostsim::wire::PairFault;

constexpr const char* kGigabit = "0000:18:00.0";

TEST(CableText, ParsesLengthPairsAndFaults) {
    const struct {
        const char* text;
        uint32_t length;
        uint32_t pairs;
        PairFault fault[4];
        uint32_t at[4];
    } cases[] = {
        {"length=50,pair2=open@23",
         50,
         4,
         {PairFault::None, PairFault::None, PairFault::Open, PairFault::None},
         {0, 0, 23, 0}},
        {" length = 80 , pairs=2, pair0=short@5 ,pair1=crossed@0",
         80,
         2,
         {PairFault::Short, PairFault::Crossed, PairFault::None, PairFault::None},
         {5, 0, 0, 0}},
        {"pair3=mismatch@40,pair1=good",
         0,
         4,
         {PairFault::None, PairFault::None, PairFault::None, PairFault::Mismatch},
         {0, 0, 0, 40}},
        {"", 0, 4, {}, {}},
        {"none", 0, 4, {}, {}},
        {"length=10,pair0=open@10", 10, 4, {PairFault::Open}, {10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CableRecord r;
        ASSERT_EQ(hostsim::wire::parseCableText(c.text, &r), "");
        EXPECT_EQ(r.lengthMetres, c.length);
        EXPECT_EQ(r.pairs, c.pairs);
        for (uint32_t p = 0; p < 4; p++) {
            EXPECT_EQ(r.pair[p].fault, c.fault[p]) << p;
            EXPECT_EQ(r.pair[p].atMetres, c.at[p]) << p;
        }
        CableRecord again;
        ASSERT_EQ(hostsim::wire::parseCableText(hostsim::wire::cableText(r), &again), "")
            << hostsim::wire::cableText(r);
        EXPECT_TRUE(again == r) << hostsim::wire::cableText(r);
    }
}

TEST(CableText, RefusesWhatIsNotACableAndKeepsTheRecord) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"length=50,pair2=open", "needs a distance"},
        {"length=5O", "is not a single number"},
        {"length=1001", "up to 1000"},
        {"length=50,length=60", "is not a single number"},
        {"pairs=0", "count of 1 to 4"},
        {"pairs=2,pair3=open@1", "carries 2 pairs"},
        {"length=20,pair1=short@21", "past the cable's end"},
        {"pair4=open@1", "unknown cable key"},
        {"pair1=open@3,pair1=short@4", "given twice"},
        {"pair1=broken@3", "is not good, open@M"},
        {"length", "is not KEY=VALUE"},
        {"colour=blue", "unknown cable key"},
        {"pair0=open@-1", "needs a distance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CableRecord r;
        r.lengthMetres = 7;
        const std::string error = hostsim::wire::parseCableText(c.text, &r);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(r.lengthMetres, 7u);
        EXPECT_EQ(r.pair[1].fault, PairFault::None);
    }
}

int cli(const std::vector<std::string>& args, std::string* out, std::string* err) {
    std::ostringstream o, e;
    const int rc = hostsim::hostsimMain(args, o, e);
    *out = o.str();
    *err = e.str();
    return rc;
}

TEST(CableKnobs, HostsimSetKeepsTheRecordShowsItAndTakesTheLineDownOnlyForOpensAndShorts) {
    simtest::TempHost h;
    std::string out, err;
    ASSERT_EQ(cli({"set", h.dir, kGigabit, "wire.cable", "length=50,pair2=open@23"}, &out, &err), 0) << err;
    hostsim::Function* f = h.host->function(*hostsim::PciLocation::parse(kGigabit));
    ASSERT_NE(f, nullptr);
    CableRecord r = hostsim::wire::cableRecordOf(*f);
    EXPECT_EQ(r.lengthMetres, 50u);
    EXPECT_EQ(r.pair[2].fault, PairFault::Open);
    EXPECT_EQ(r.pair[2].atMetres, 23u);
    EXPECT_TRUE(hostsim::wire::wireKnobsOf(*f).lineDown(0));
    ASSERT_EQ(cli({"show", h.dir, kGigabit}, &out, &err), 0) << err;
    EXPECT_NE(out.find("\"cable_record\": \"length=50,pair2=open@23\""), std::string::npos) << out;

    // A refused text changes nothing.
    ASSERT_EQ(cli({"set", h.dir, kGigabit, "wire.cable", "pair2=open"}, &out, &err), 1);
    EXPECT_NE(err.find("needs a distance"), std::string::npos) << err;
    EXPECT_TRUE(hostsim::wire::cableRecordOf(*f) == r);

    // A mismatch leaves the line up; a new text replaces the whole record.
    ASSERT_EQ(cli({"set", h.dir, kGigabit, "wire.cable", "pair1=mismatch@9"}, &out, &err), 0) << err;
    r = hostsim::wire::cableRecordOf(*f);
    EXPECT_EQ(r.lengthMetres, 0u);
    EXPECT_EQ(r.pair[2].fault, PairFault::None);
    EXPECT_EQ(r.pair[1].fault, PairFault::Mismatch);
    EXPECT_FALSE(hostsim::wire::wireKnobsOf(*f).lineDown(0));

    // The older knob puts its open on pair 0 while the record gives that pair nothing.
    ASSERT_EQ(cli({"set", h.dir, kGigabit, "wire.open_at_m", "7"}, &out, &err), 0) << err;
    r = hostsim::wire::cableRecordOf(*f);
    EXPECT_EQ(r.pair[0].fault, PairFault::Open);
    EXPECT_EQ(r.pair[0].atMetres, 7u);
    EXPECT_TRUE(hostsim::wire::wireKnobsOf(*f).lineDown(0));
    ASSERT_EQ(cli({"set", h.dir, kGigabit, "wire.cable", "pair0=short@3"}, &out, &err), 0) << err;
    EXPECT_EQ(hostsim::wire::cableRecordOf(*f).pair[0].fault, PairFault::Short);

    // "none" takes the record away (the older knob stays).
    ASSERT_EQ(cli({"set", h.dir, kGigabit, "wire.open_at_m", "0"}, &out, &err), 0) << err;
    ASSERT_EQ(cli({"set", h.dir, kGigabit, "wire.cable", "none"}, &out, &err), 0) << err;
    EXPECT_TRUE(hostsim::wire::cableRecordOf(*f) == CableRecord());
    EXPECT_FALSE(hostsim::wire::wireKnobsOf(*f).lineDown(0));
}

}  // namespace
