// The simulated virtual functions: where they sit beside their physical function, their
// function reset as the mailbox shows it, their status following the physical function's
// link, and the physical function's driver answering their messages (and not, by knob).
#include "test_vosk_sim_support.h"

#include "model/vosk/vosk_vf.h"

using namespace hostsim;
using namespace hostsim::vosk;
using vosktest::Read;
using vosktest::SetKnob;
using vosktest::Write;

namespace {

constexpr uint32_t kVfCtrl = 0x0000;
constexpr uint32_t kVfStatus = 0x0008;
constexpr uint32_t kVfMailbox = 0x0C40;
constexpr uint32_t kVfBuffer = 0x0800;

// Sends a message from the virtual side (taking the buffer first) and returns the control
// bits the next read shows.
uint32_t Send(Function* vf, std::initializer_list<uint32_t> words) {
    Write(vf, kVfMailbox, kVfOwn);
    uint32_t i = 0;
    for (uint32_t w : words) {
        Write(vf, kVfBuffer + 4 * i++, w);
    }
    Write(vf, kVfMailbox, kVfSent);
    return Read(vf, kVfMailbox);
}

TEST(VoskSimVf, PresetPutsTheVirtualFunctionsBesideTheirPhysicalFunctions) {
    simtest::TempHost temp(Host::preset("gigabit"));
    for (const char* at : {"0000:18:10.0", "0000:1b:10.0"}) {
        Function* f = temp.host->function(*PciLocation::parse(at));
        ASSERT_NE(f, nullptr) << at;
        EXPECT_NE(dynamic_cast<VoskVfModel*>(&f->model()), nullptr) << at;
    }
    // Each physical function lists its virtual functions in what the host shows of it.
    const struct {
        const char* pf;
        std::vector<std::string> vfs;
    } shown[] = {{"0000:18:00.0", {"0000:18:10.0"}}, {"0000:18:00.1", {}}, {"0000:1b:00.0", {"0000:1b:10.0"}}};
    for (const auto& c : shown) {
        Function* f = temp.host->function(*PciLocation::parse(c.pf));
        ASSERT_NE(f, nullptr) << c.pf;
        nlohmann::json state;
        f->model().addToShow(state);
        EXPECT_EQ(state["vosk"]["virtual_functions"].get<std::vector<std::string>>(), c.vfs) << c.pf;
    }
}

TEST(VoskSimVf, SriovSettingsPlaceTheVirtualFunctions) {
    vosktest::Host host(
        {{"0000:18:00.0", "0x1521", {}, 3}, {"0000:18:00.1", "0x1521"}, {"0000:1b:00.1", "0x10C9", {}, 2}});
    // gqai: stride 4 from routing id 0x80; gqn: stride 2 from 0x81 for its function 1.
    for (const char* at : {"0000:18:10.0", "0000:18:10.4", "0000:18:11.0", "0000:1b:10.1", "0000:1b:10.3"}) {
        Function* f = host.temp.host->function(*PciLocation::parse(at));
        ASSERT_NE(f, nullptr) << at;
        EXPECT_NE(dynamic_cast<VoskVfModel*>(&f->model()), nullptr) << at;
    }
    EXPECT_EQ(host.temp.host->functions().size(), 8u) << "three and two VFs, none for the port without SR-IOV";
    // The capability the layout follows, after the serial number.
    const Function* pf = host.at("0000:18:00.0");
    EXPECT_EQ(pf->readConfig32(0x140) >> 20, 0x160u);
    EXPECT_EQ(pf->readConfig32(0x160) & 0xFFFF, 0x0010u);
    EXPECT_EQ(pf->readConfig32(0x168) & 1, 1u) << "VF Enable";
    EXPECT_EQ(pf->readConfig32(0x170) & 0xFFFF, 3u) << "NumVFs";
    EXPECT_EQ(pf->readConfig32(0x174), 0x00040080u) << "first VF offset 0x80, stride 4";
    EXPECT_EQ(pf->readConfig32(0x178) >> 16, 0x1520u);
    const Function* off = host.at("0000:18:00.1");
    EXPECT_EQ(off->readConfig32(0x168) & 1, 0u);
    EXPECT_EQ(off->readConfig32(0x170) & 0xFFFF, 0u);
    // Settings the parts cannot have are refused as the host is made.
    for (const vosktest::Part& bad :
         {vosktest::Part{"0000:18:00.0", "0x1521", {}, 9}, vosktest::Part{"0000:18:01.0", "0x1521", {}, 1},
          vosktest::Part{"0000:26:00.0", "0x100E", {}, 1}}) {
        EXPECT_THROW(simtest::TempHost(vosktest::Description({bad})), HostError) << bad.location;
    }
}

TEST(VoskSimVf, AVfItsPfDoesNotEnableHasNoPf) {
    vosktest::Host host({{"0000:18:00.0", "0x1521", {}, 1}, {"0000:18:10.4", "0x1520"}});
    Function* enabled = host.at("0000:18:10.0");
    Function* beyond = host.at("0000:18:10.4");  // VF 1, past NumVFs
    EXPECT_EQ(Read(enabled, kVfStatus) & 0x2, 0x2u);
    EXPECT_EQ(Read(beyond, kVfStatus), 0u);
    EXPECT_EQ(Send(beyond, {1}) & (kVfMessage | kVfAcked), 0u) << "no driver answers";
}

TEST(VoskSimVf, APfResetShowsOnItsVfsMailboxesOnce) {
    vosktest::Host host({{"0000:18:00.0", "0x1521", {}, 2}});
    Function* pf = host.at("0000:18:00.0");
    for (const char* at : {"0000:18:10.0", "0000:18:10.4"}) {
        EXPECT_EQ(Read(host.at(at), kVfMailbox) & kVfResetDone, 0u) << at;
    }
    Write(pf, kVfCtrl, 1u << 26);
    for (const char* at : {"0000:18:10.0", "0000:18:10.4"}) {
        EXPECT_EQ(Read(host.at(at), kVfMailbox) & kVfResetDone, kVfResetDone) << at;
        EXPECT_EQ(Read(host.at(at), kVfMailbox) & kVfResetDone, 0u) << at << ": shown once";
    }
}

TEST(VoskSimVf, FunctionResetAndThePfDriversAnswers) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}, {"0000:18:00.1", "0x1521", {}, 1}});
    Function* vf = host.at("0000:18:10.1");  // routing id 0x81: port 1's VF 0
    VoskModel& pf1 = vosktest::Model(host.at("0000:18:00.1"));
    // The reset is under way for its time, then done once. Held, the host's clock moves only
    // by what is advanced, however long a loaded machine takes over the reads.
    host.clock.hold(true);
    Write(vf, kVfCtrl, 1u << 26);
    EXPECT_EQ(Read(vf, kVfMailbox) & (kVfResetting | kVfResetDone), kVfResetting);
    host.advanceUs(kVfResetNs / 1000 - 1);
    EXPECT_EQ(Read(vf, kVfMailbox) & (kVfResetting | kVfResetDone), kVfResetting) << "a microsecond before the end";
    host.advanceUs(1);
    EXPECT_EQ(Read(vf, kVfMailbox) & (kVfResetting | kVfResetDone), kVfResetDone);
    EXPECT_EQ(Read(vf, kVfMailbox) & kVfResetDone, 0u);
    EXPECT_NE(pf1.mailbox().resetCause() & 1u, 0u);  // on port 1's mailbox, VF 0
    // Reset message: acknowledged and answered with the VF's address.
    EXPECT_EQ(Send(vf, {1}) & (kVfMessage | kVfAcked), kVfMessage | kVfAcked);
    const MacAddress mac = parseMac(vf->description().macAddress);
    EXPECT_EQ(Read(vf, kVfBuffer), kVfMessageAck | 1);
    EXPECT_EQ(Read(vf, kVfBuffer + 4), (uint32_t)mac[0] | mac[1] << 8 | mac[2] << 16 | (uint32_t)mac[3] << 24);
    EXPECT_EQ(Read(vf, kVfBuffer + 8), (uint32_t)mac[4] | mac[5] << 8);
    // After the reset the replies carry the ready bit; set-MAC accepted, then refused by knob.
    Send(vf, {2, 0x33221102, 0x5544});
    EXPECT_EQ(Read(vf, kVfBuffer), kVfMessageAck | kVfMessageReady | 2);
    SetKnob(vf, "vf_request_refused", 1);
    Send(vf, {2, 0x33221102, 0x5544});
    EXPECT_EQ(Read(vf, kVfBuffer), kVfMessageNack | kVfMessageReady | 2);
    // Multicast: the hashes as sent, at most 30; an unknown type is refused.
    Send(vf, {3 | 3u << 16, 0x02220111, 0x00000333});
    EXPECT_EQ(dynamic_cast<VoskVfModel&>(vf->model()).multicastHashes(), (std::vector<uint16_t>{0x111, 0x222, 0x333}));
    Send(vf, {9});
    EXPECT_EQ(Read(vf, kVfBuffer) & kVfMessageNack, kVfMessageNack);
    // A silent driver answers nothing.
    SetKnob(vf, "pf_driver_silent", 1);
    EXPECT_EQ(Send(vf, {5, 9000}) & (kVfMessage | kVfAcked), 0u);
}

TEST(VoskSimVf, StatusFollowsThePhysicalFunctionsLink) {
    for (const char* link : {"Up", "Down"}) {
        vosktest::Host host({{"0000:18:00.0", "0x1521", {}, 1}});
        Function* pf = host.at("0000:18:00.0");
        pf->host().withLock([&] {
            const std::string path = pf->folder() + "/function.json";
            nlohmann::json j = hostsim::files::readJson(path);
            j["link"] = link;
            hostsim::files::writeJson(path, j);
            hostsim::noteHostChange(pf->host().dir());
        });
        EXPECT_EQ(Read(host.at("0000:18:10.0"), kVfStatus), std::string(link) == "Up" ? 0x83u : 0u) << link;
    }
    // Without its physical function on the host, a VF shows no link and its mailbox nothing.
    vosktest::Host alone({{"0000:18:10.0", "0x1520"}});
    Function* vf = alone.at("0000:18:10.0");
    EXPECT_EQ(Read(vf, kVfStatus), 0u);
    EXPECT_EQ(Send(vf, {1}), 0u);
}

}  // namespace
