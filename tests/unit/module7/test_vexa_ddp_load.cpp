// A packet-processing package loaded into the simulated 100-gigabit adapter of a host through
// the module's slots and the shared code: the firmware's answers, the tables kept from the
// package, the refusals of damaged or older packages (the adapter keeps the package it had),
// the VLAN mode and Tx topology that follow a load, and the global configuration lock.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fault_sweep.h"
#include "hostsim/cli.h"
#include "kor_ops_logic.h"
#include "kor_status.h"
#include "model/function.h"
#include "model/vexa/vexa_ddp_package.h"
#include "model/vexa/vexa_model.h"
#include "private/vexa_i_internal.h"
#include "private/vexa_i_qrw_info.h"
#include "shared/vexa_common.h"
#include "shared/vexa_ddp.h"
#include "shared/vexa_ddp_tables.h"
#include "shared/vexa_ddp_vsig.h"
#include "shared/vexa_flow.h"
#include "shared/vexa_reset.h"
#include "support.h"
#include "test_vexa_bringup_fixture.h"

namespace vexa_ddp_load_test {

using hostsim::vexa::DdpPackageOptions;
using hostsim::vexa::buildDdpPackage;

constexpr uint8_t kBus = 0xA0;

class VexaDdpLoad : public vexatest::VexaHost {
protected:
    void Open(const std::map<std::string, int64_t>& knobs = {}) {
        StartHost({vexatest::VexaFunction(kBus, 0, 0x1592, knobs)});
        Reopen();
    }
    void Reopen() {
        ASSERT_EQ(KorInitializeAdapter(vexatest::Location(kBus, 0), nullptr, &handle_, vexatest::kUpdateFlags),
                  KOR_SUCCESS);
        hw_ = &_KorVexaGetContext(handle_)->Hw;
    }
    // Releases the adapter opened last (once).
    void Close() {
        KOR_ADAPTER_HANDLE open = std::exchange(handle_, nullptr);
        EXPECT_TRUE(open == nullptr || KorReleaseAdapter(open) == KOR_SUCCESS);
    }
    void TearDown() override {
        Close();
        VexaHost::TearDown();
    }
    hostsim::Function& Function() { return *host().function(hostsim::PciLocation{0, kBus, 0, 0}); }
    hostsim::vexa::DdpEngine& Firmware() {
        return dynamic_cast<hostsim::vexa::VexaModel&>(Function().model()).firmware().ddp();
    }
    void SetKnob(const std::string& name, int64_t value) {
        Function().update([&](hostsim::FunctionDescription& d) { d.faults[name] = value; });
    }
    KOR_STATUS Write(const std::vector<uint8_t>& p) {
        return KorWriteQrwPackage(handle_, p.data(), (uint32_t)p.size());
    }
    KOR_VEXA_QRW_PACKAGE_INFO Active() {
        KOR_VEXA_QRW_PACKAGE_INFO info = {};
        EXPECT_EQ(KorGetQrwPackageInfo(handle_, &info), KOR_SUCCESS);
        return info;
    }
    // A core reset through the shared code: the firmware takes a new download afterwards.
    void CoreReset() {
        ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
        EXPECT_EQ(vexa_trigger_reset(hw_, VEXA_RESET_CORE), VEXA_SUCCESS);
        _KorVexaReleaseToolsAq(handle_);
    }
    // Whether the global configuration lock can be taken now (and gives it back).
    bool GlobalLockFree() {
        EXPECT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
        uint32_t timeout = 0;
        const int status = vexa_aq_req_res(hw_, VEXA_RES_GLOBAL_CFG_LOCK, VEXA_RES_WRITE, &timeout);
        if (status == VEXA_SUCCESS) {
            vexa_release_global_cfg_lock(hw_);
        }
        _KorVexaReleaseToolsAq(handle_);
        return status == VEXA_SUCCESS;
    }
    static DdpPackageOptions Named(const char* name, uint32_t svn = 1) {
        DdpPackageOptions o;
        o.name = name;
        o.securityVersion = svn;
        return o;
    }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    vexa_hw* hw_ = nullptr;
};

TEST_F(VexaDdpLoad, ALoadedPackageIsActiveWithItsIdentityAndTables) {
    Open();
    DdpPackageOptions o = Named("Lab package");
    o.version = {1, 3, 31, 2};
    o.trackId = 0xC0DE0042;
    const std::vector<uint8_t> p = buildDdpPackage(o);
    ASSERT_EQ(Write(p), KOR_SUCCESS);
    EXPECT_TRUE(Firmware().active());
    EXPECT_EQ(Firmware().activeName(), "Lab package");
    const KOR_VEXA_QRW_PACKAGE_INFO info = Active();
    EXPECT_EQ(std::vector<uint8_t>(info.Version, info.Version + 4), (std::vector<uint8_t>{1, 3, 31, 2}));
    EXPECT_STREQ(info.Name, "Lab package");
    EXPECT_EQ(info.TrackId, 0xC0DE0042u);
    // The identity read from the file alone agrees with what the firmware reports.
    KOR_VEXA_QRW_PACKAGE_INFO fromFile = {};
    ASSERT_EQ(KorGetQrwPackageInfoFromBuffer(handle_, p.data(), (uint32_t)p.size(), &fromFile), KOR_SUCCESS);
    EXPECT_EQ(memcmp(&fromFile, &info, sizeof(info)), 0);
    // The tables and tunnels kept from the package.
    ASSERT_NE(hw_->ddp, nullptr);
    ASSERT_NE(hw_->ddp->seg, nullptr);
    ASSERT_NE(hw_->ddp->tables, nullptr);
    EXPECT_EQ(hw_->ddp->tables->blk[VEXA_BLK_RSS].xlt1[hostsim::vexa::kPtypeIpv4Tcp], 2);
    // Positions in the package's order: profiles 0..5, then 41..43 (43, the GTP-U one, last).
    EXPECT_EQ(hw_->ddp->sw_max_used_prof, 8u);
    ASSERT_EQ(hw_->ddp->tables->tunnel_count, 2);
    EXPECT_TRUE(hw_->ddp->tables->tunnels[0].valid);
    EXPECT_EQ(hw_->ddp->tables->tunnels[1].type, VEXA_TUNNEL_GENEVE);
}

// `hostsim package` writes the file the shared code then downloads: the options' identity is
// what the firmware and the package info report, and a package without double VLAN mode
// leaves the port in it.
TEST_F(VexaDdpLoad, APackageWrittenByTheSimulatorsCommandLoadsWithItsOptions) {
    Open();
    struct Case {
        std::vector<std::string> options;
        const char* name;
        std::vector<uint8_t> version;
        bool singleVlanAfter;
    };
    const Case cases[] = {
        {{"--name", "Without DVM", "--no-dvm", "--unsigned"}, "Without DVM", {1, 3, 30, 0}, false},
        {{"--name", "From the command", "--version", "1.3.40.1"}, "From the command", {1, 3, 40, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreReset();  // a new download is taken
        const std::string file = dir() + "/qrw.pkg";
        std::vector<std::string> args = {"package", dir(), "0000:a0:00.0"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"-o", file});
        std::ostringstream out, err;
        ASSERT_EQ(hostsim::hostsimMain(args, out, err), 0) << err.str();
        const std::string text = lumora_test::readFile(file);
        ASSERT_EQ(Write(std::vector<uint8_t>(text.begin(), text.end())), KOR_SUCCESS);
        EXPECT_EQ(Firmware().activeName(), c.name);
        const KOR_VEXA_QRW_PACKAGE_INFO info = Active();
        EXPECT_STREQ(info.Name, c.name);
        EXPECT_EQ(std::vector<uint8_t>(info.Version, info.Version + 4), c.version);
        EXPECT_EQ(Firmware().doubleVlanMode(), !c.singleVlanAfter);
    }
}

TEST_F(VexaDdpLoad, TestingAPackageReadsBackWhatTheFirmwareUses) {
    Open();
    const std::vector<uint8_t> p = buildDdpPackage(Named("Tested"));
    EXPECT_EQ(KorTestQrwPackage(handle_, p.data(), (uint32_t)p.size()), KOR_SUCCESS);
    // Loaded already: the test reports the write's "no work" without reading back.
    EXPECT_EQ(KorTestQrwPackage(handle_, p.data(), (uint32_t)p.size()), KOR_QRW_PACKAGE_PREVIOUSLY_LOADED);
}

struct Refusal {
    const char* name;
    std::function<std::vector<uint8_t>()> package;
    KOR_STATUS expected;
};

std::vector<uint8_t> Reordered() {
    DdpPackageOptions o;
    o.securityVersion = 2;  // as new as the package in place: only the order is wrong
    std::vector<uint8_t> p = buildDdpPackage(o);
    const size_t first = vexa_le32(&p[8]) + 64;  // the vexa segment's buffer 0
    std::vector<uint8_t> a(p.begin() + first, p.begin() + first + 4096);
    std::copy(p.begin() + first + 4096, p.begin() + first + 8192, p.begin() + first);
    std::copy(a.begin(), a.end(), p.begin() + first + 4096);
    return p;
}

TEST_F(VexaDdpLoad, DamagedOrOlderPackagesAreRefusedAndTheAdapterKeepsItsPackage) {
    const Refusal cases[] = {
        {"truncated",
         [] {
             std::vector<uint8_t> p = buildDdpPackage(Named("Truncated"));
             p.resize(p.size() / 2);
             return p;
         },
         KOR_QRW_PACKAGE_NOT_LOADED},
        {"format version 1.0.0.1",
         [] {
             std::vector<uint8_t> p = buildDdpPackage(Named("Version"));
             p[3] = 1;
             return p;
         },
         KOR_QRW_PACKAGE_NOT_LOADED},
        {"segment format the NVM package refuses",
         [] {
             DdpPackageOptions o = Named("Format");
             o.segmentFormat = {1, 4, 0, 0};
             return buildDdpPackage(o);
         },
         KOR_QRW_PACKAGE_NOT_LOADED},
        {"reordered buffers", Reordered, KOR_QRW_PACKAGE_SECURITY_ERROR},
        {"older security version", [] { return buildDdpPackage(Named("Older", 1)); }, KOR_QRW_PACKAGE_SECURITY_ERROR},
    };
    Open();
    ASSERT_EQ(Write(buildDdpPackage(Named("Kept", 2))), KOR_SUCCESS);
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        CoreReset();
        const uint32_t downloads = Firmware().downloads();
        const std::vector<uint8_t> bad = c.package();
        EXPECT_EQ(Write(bad), c.expected);
        EXPECT_EQ(Firmware().downloads(), downloads);
        EXPECT_EQ(Firmware().activeName(), "Kept");
        EXPECT_STREQ(Active().Name, "Kept");
        // The shared code still holds the package it loaded, and the lock was given back.
        ASSERT_NE(hw_->ddp->seg, nullptr);
        EXPECT_TRUE(GlobalLockFree());
    }
}

TEST_F(VexaDdpLoad, AnUnsignedPackageIsRefusedWhereTheFirmwareWantsASignature) {
    Open({{"ddp_require_signature", 1}});
    DdpPackageOptions o = Named("Unsigned");
    o.sign = false;
    EXPECT_EQ(Write(buildDdpPackage(o)), KOR_QRW_PACKAGE_SECURITY_ERROR);
    EXPECT_FALSE(Firmware().active());
    EXPECT_EQ(Write(buildDdpPackage(Named("Signed"))), KOR_SUCCESS);
}

class VexaDdpVlanMode : public VexaDdpLoad, public ::testing::WithParamInterface<bool> {};

TEST_P(VexaDdpVlanMode, TheVlanModeFollowsWhatThePackageSupports) {
    const bool packageDvm = GetParam();
    Open();
    ASSERT_TRUE(Firmware().doubleVlanMode());
    DdpPackageOptions o = Named("VLAN");
    o.doubleVlan = packageDvm;
    ASSERT_EQ(Write(buildDdpPackage(o)), KOR_SUCCESS);
    // Both the package and the firmware support double VLAN mode: the port goes to single VLAN
    // mode; otherwise nothing changes.
    EXPECT_EQ(Firmware().doubleVlanMode(), !packageDvm);
    EXPECT_EQ(vexa_is_dvm_enabled(hw_), !packageDvm);
}
INSTANTIATE_TEST_SUITE_P(PackageSupport, VexaDdpVlanMode, ::testing::Bool());

// A second load of the package in place, then the Tx topology changes (one through a reset
// another agent runs, one that resets itself), all in one process: the lock is free after each
// and nothing is left allocated when the adapter is released.
TEST_F(VexaDdpLoad, SecondLoadAndTopologyChangesLeaveNoLockAndNoCopyBehind) {
    Open({{"tx_topology_5_layers", 1}});
    const std::vector<uint8_t> p = buildDdpPackage(Named("Topology"));
    SetKnob("reset_running_reads", 1);
    ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
    // A reset is running: the change waits for it, sets nothing and brings the code up again.
    EXPECT_EQ(vexa_change_tx_topo(hw_, p.data(), (uint32_t)p.size()), VEXA_SUCCESS);
    EXPECT_EQ(Firmware().schedulerLayers(), 9u);
    _KorVexaReleaseToolsAq(handle_);
    EXPECT_TRUE(GlobalLockFree());
    ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
    EXPECT_EQ(vexa_change_tx_topo(hw_, p.data(), (uint32_t)p.size()), VEXA_SUCCESS);
    EXPECT_EQ(Firmware().schedulerLayers(), 5u);
    EXPECT_EQ(vexa_query_sched_layers(hw_), 5);
    // Done already: the second request changes nothing.
    EXPECT_EQ(vexa_change_tx_topo(hw_, p.data(), (uint32_t)p.size()), VEXA_ERR_ALREADY_EXISTS);
    _KorVexaReleaseToolsAq(handle_);
    EXPECT_TRUE(GlobalLockFree());

    ASSERT_EQ(Write(p), KOR_SUCCESS);
    EXPECT_EQ(Write(p), KOR_QRW_PACKAGE_PREVIOUSLY_LOADED);
    Close();
    EXPECT_EQ(vexatest::OutstandingAllocations(), allocations_);
}

TEST_F(VexaDdpLoad, ATopologyChangeWithoutFirmwareSupportOrPackageSegmentIsRefused) {
    Open({{"tx_topology_5_layers", 1}});
    ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
    DdpPackageOptions o = Named("No topology");
    o.txTopology = false;
    const std::vector<uint8_t> p = buildDdpPackage(o);
    EXPECT_EQ(vexa_change_tx_topo(hw_, p.data(), (uint32_t)p.size()), VEXA_ERR_CFG);
    EXPECT_EQ(vexa_change_tx_topo(hw_, nullptr, 0), VEXA_ERR_PARAM);
    hw_->func_caps.common_cap.cap_133_flag = 0;
    EXPECT_EQ(vexa_change_tx_topo(hw_, p.data(), (uint32_t)p.size()), VEXA_ERR_NOT_SUPPORTED);
    _KorVexaReleaseToolsAq(handle_);
    EXPECT_EQ(Firmware().schedulerLayers(), 9u);
    EXPECT_TRUE(GlobalLockFree());
}

TEST_F(VexaDdpLoad, TunnelsAreProgrammedAndCountedByPort) {
    Open();
    ASSERT_EQ(Write(buildDdpPackage(Named("Tunnels"))), KOR_SUCCESS);
    ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
    EXPECT_EQ(vexa_create_tunnel(hw_, VEXA_TUNNEL_VXLAN, 4789), VEXA_SUCCESS);
    EXPECT_EQ(Firmware().updates(), 1u);
    EXPECT_EQ(vexa_create_tunnel(hw_, VEXA_TUNNEL_VXLAN, 4789), VEXA_SUCCESS);
    EXPECT_EQ(Firmware().updates(), 1u);                                                 // counted only
    EXPECT_EQ(vexa_create_tunnel(hw_, VEXA_TUNNEL_VXLAN, 4790), VEXA_ERR_OUT_OF_RANGE);  // no free entry
    uint16_t index = 0;
    ASSERT_TRUE(vexa_tunnel_port_in_use(hw_, 4789, &index));
    EXPECT_EQ(hw_->ddp->tables->tunnels[index].ref, 2);
    EXPECT_EQ(vexa_destroy_tunnel(hw_, 4789, false), VEXA_SUCCESS);
    EXPECT_TRUE(vexa_tunnel_port_in_use(hw_, 4789, nullptr));
    EXPECT_EQ(vexa_destroy_tunnel(hw_, 4789, false), VEXA_SUCCESS);
    EXPECT_EQ(Firmware().updates(), 2u);
    EXPECT_FALSE(vexa_tunnel_port_in_use(hw_, 4789, nullptr));
    EXPECT_EQ(vexa_destroy_tunnel(hw_, 4789, false), VEXA_ERR_PARAM);
    // The look-ups by type and by port see only open tunnels.
    uint16_t port = 0;
    uint32_t type = 0;
    EXPECT_FALSE(vexa_open_tunnel_port(hw_, VEXA_TUNNEL_ANY, &port));
    ASSERT_EQ(vexa_create_tunnel(hw_, VEXA_TUNNEL_GENEVE, 6081), VEXA_SUCCESS);
    EXPECT_FALSE(vexa_open_tunnel_port(hw_, VEXA_TUNNEL_VXLAN, &port));
    ASSERT_TRUE(vexa_open_tunnel_port(hw_, VEXA_TUNNEL_ANY, &port));
    EXPECT_EQ(port, 6081);
    ASSERT_TRUE(vexa_tunnel_type_of_port(hw_, 6081, &type));
    EXPECT_EQ(type, VEXA_TUNNEL_GENEVE);
    EXPECT_FALSE(vexa_tunnel_type_of_port(hw_, 4789, &type));
    EXPECT_EQ(vexa_destroy_tunnel(hw_, 0, true), VEXA_SUCCESS);
    EXPECT_FALSE(vexa_tunnel_type_of_port(hw_, 6081, &type));
    _KorVexaReleaseToolsAq(handle_);
}

// The ptype bitmap of IPv4/UDP and an extraction sequence of two words for the hash block.
struct ProfileInput {
    std::vector<uint8_t> ptypes = std::vector<uint8_t>(128, 0);
    std::vector<uint8_t> es = std::vector<uint8_t>(24 * 4, 0);
    explicit ProfileInput(uint16_t firstOffset = 12) {
        ptypes[hostsim::vexa::kPtypeIpv4Udp / 8] |= (uint8_t)(1u << (hostsim::vexa::kPtypeIpv4Udp % 8));
        for (uint32_t w = 0; w < 24; ++w) {
            es[4 * w] = w < 2 ? 32 : 0xFF;
            vexa_put_le16(&es[4 * w + 1], w < 2 ? (uint16_t)(firstOffset + 2 * w) : 0x1FF);
        }
    }
};

// A core reset leaves the downloaded package running as it was downloaded: the tunnels and
// profiles that run-time updates put in are gone (and their resources free) until the shared
// code programs them again, which the replay and a new attach do.
TEST_F(VexaDdpLoad, ACoreResetDropsTheRunTimeUpdatesUntilTheyAreProgrammedAgain) {
    Open();
    ASSERT_EQ(Write(buildDdpPackage(Named("Reset"))), KOR_SUCCESS);
    constexpr uint16_t kVsi = 5;
    constexpr uint16_t kUdp = hostsim::vexa::kPtypeIpv4Udp;
    const ProfileInput input;
    uint8_t prof = 0;
    ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
    ASSERT_EQ(vexa_create_tunnel(hw_, VEXA_TUNNEL_VXLAN, 4789), VEXA_SUCCESS);
    ASSERT_EQ(vexa_add_hw_prof(hw_, VEXA_BLK_RSS, 1, input.ptypes.data(), input.es.data()), VEXA_SUCCESS);
    ASSERT_EQ(vexa_add_prof_to_vsi(hw_, VEXA_BLK_RSS, kVsi, 1), VEXA_SUCCESS);
    ASSERT_EQ(vexa_prof_map_id(hw_, VEXA_BLK_RSS, 1, &prof), VEXA_SUCCESS);
    _KorVexaReleaseToolsAq(handle_);
    ASSERT_EQ(Firmware().tunnelPorts(), std::set<uint16_t>{4789});
    ASSERT_EQ(Firmware().profileFor(VEXA_BLK_RSS, kVsi, kUdp), prof);
    ASSERT_EQ(Firmware().extraction(VEXA_BLK_RSS, prof), input.es);

    CoreReset();
    EXPECT_EQ(Firmware().activeName(), "Reset") << "the package itself stays";
    EXPECT_TRUE(Firmware().tunnelPorts().empty());
    EXPECT_EQ(Firmware().profileFor(VEXA_BLK_RSS, kVsi, kUdp), -1);
    EXPECT_TRUE(Firmware().extraction(VEXA_BLK_RSS, prof).empty());
    EXPECT_EQ(Firmware().allocatedCount(96), 0u) << "profile ids";
    EXPECT_EQ(Firmware().allocatedCount(97), 0u) << "TCAM entries";

    // The shared code programs them again: its tunnels by the replay, the profile as a new
    // attach on tables that start again from the package.
    ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
    EXPECT_EQ(vexa_replay_tunnels(hw_), VEXA_SUCCESS);
    vexa_clear_hw_tables(hw_);
    vexa_fill_hw_tables(hw_);
    ASSERT_EQ(vexa_add_hw_prof(hw_, VEXA_BLK_RSS, 1, input.ptypes.data(), input.es.data()), VEXA_SUCCESS);
    ASSERT_EQ(vexa_add_prof_to_vsi(hw_, VEXA_BLK_RSS, kVsi, 1), VEXA_SUCCESS);
    ASSERT_EQ(vexa_prof_map_id(hw_, VEXA_BLK_RSS, 1, &prof), VEXA_SUCCESS);
    _KorVexaReleaseToolsAq(handle_);
    EXPECT_EQ(Firmware().tunnelPorts(), std::set<uint16_t>{4789});
    EXPECT_EQ(Firmware().profileFor(VEXA_BLK_RSS, kVsi, kUdp), prof);
    EXPECT_EQ(Firmware().extraction(VEXA_BLK_RSS, prof), input.es);
}

// The VLAN mode belongs to the download: a core reset puts the firmware back in double VLAN
// mode, the shared code's flag follows when it reads the mode, and the download the reset lets
// in chooses single VLAN mode again (a package without double VLAN support leaves it double).
TEST_F(VexaDdpLoad, ACoreResetPutsTheVlanModeBackUntilTheNextDownload) {
    Open();
    ASSERT_EQ(Write(buildDdpPackage(Named("Single"))), KOR_SUCCESS);
    ASSERT_FALSE(Firmware().doubleVlanMode());
    ASSERT_FALSE(vexa_is_dvm_enabled(hw_));
    CoreReset();
    EXPECT_TRUE(Firmware().doubleVlanMode());
    ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
    vexa_read_vlan_mode(hw_);
    _KorVexaReleaseToolsAq(handle_);
    EXPECT_TRUE(vexa_is_dvm_enabled(hw_));

    ASSERT_EQ(Write(buildDdpPackage(Named("Single"))), KOR_SUCCESS);
    EXPECT_FALSE(Firmware().doubleVlanMode()) << "the new download chose single VLAN mode";
    EXPECT_FALSE(vexa_is_dvm_enabled(hw_));
    CoreReset();
    DdpPackageOptions noDvm = Named("Without DVM");
    noDvm.doubleVlan = false;
    ASSERT_EQ(Write(buildDdpPackage(noDvm)), KOR_SUCCESS);
    EXPECT_TRUE(Firmware().doubleVlanMode());
    EXPECT_TRUE(vexa_is_dvm_enabled(hw_));
}

// Profiles with the same sequence share its id and its references; the last one to go gives
// the id back to the firmware.
TEST_F(VexaDdpLoad, HardwareProfilesShareTheirSequenceAndGiveItsIdBack) {
    Open();
    ASSERT_EQ(Write(buildDdpPackage(Named("Profiles"))), KOR_SUCCESS);
    ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
    const ProfileInput a;
    const ProfileInput b(16);
    ASSERT_EQ(vexa_add_hw_prof(hw_, VEXA_BLK_RSS, 1, a.ptypes.data(), a.es.data()), VEXA_SUCCESS);
    ASSERT_EQ(vexa_add_hw_prof(hw_, VEXA_BLK_RSS, 2, a.ptypes.data(), a.es.data()), VEXA_SUCCESS);
    ASSERT_EQ(vexa_add_hw_prof(hw_, VEXA_BLK_RSS, 3, b.ptypes.data(), b.es.data()), VEXA_SUCCESS);
    uint8_t p1 = 0, p2 = 0, p3 = 0;
    ASSERT_EQ(vexa_prof_map_id(hw_, VEXA_BLK_RSS, 1, &p1), VEXA_SUCCESS);
    ASSERT_EQ(vexa_prof_map_id(hw_, VEXA_BLK_RSS, 2, &p2), VEXA_SUCCESS);
    ASSERT_EQ(vexa_prof_map_id(hw_, VEXA_BLK_RSS, 3, &p3), VEXA_SUCCESS);
    EXPECT_EQ(p1, p2);
    EXPECT_NE(p1, p3);
    const vexa_blk_tables& blk = hw_->ddp->tables->blk[VEXA_BLK_RSS];
    EXPECT_EQ(blk.es_ref[p1], 2);
    uint8_t prot = 0;
    uint16_t off = 0;
    EXPECT_EQ(vexa_es_word(hw_, VEXA_BLK_RSS, p3, 1, &prot, &off), VEXA_SUCCESS);
    EXPECT_EQ(prot, 32);
    EXPECT_EQ(off, 18);
    EXPECT_EQ(vexa_es_word(hw_, VEXA_BLK_RSS, p3, 24, &prot, &off), VEXA_ERR_PARAM);
    const vexa_prof_map* map = vexa_find_prof_map(hw_, VEXA_BLK_RSS, 1);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->ptg_cnt, 1);
    EXPECT_EQ(map->ptg[0], blk.xlt1[hostsim::vexa::kPtypeIpv4Udp]);
    EXPECT_EQ(vexa_remove_hw_prof(hw_, VEXA_BLK_RSS, 1), VEXA_SUCCESS);
    EXPECT_EQ(blk.es_ref[p1], 1);
    EXPECT_EQ(vexa_remove_hw_prof(hw_, VEXA_BLK_RSS, 2), VEXA_SUCCESS);
    EXPECT_EQ(vexa_remove_hw_prof(hw_, VEXA_BLK_RSS, 2), VEXA_ERR_DOES_NOT_EXIST);
    EXPECT_EQ(blk.es_ref[p1], 0);
    // The freed id is the first the firmware gives out again.
    uint16_t id = 0xFFFF;
    EXPECT_EQ(vexa_alloc_resources(hw_, 96, 1, false, &id), VEXA_SUCCESS);
    EXPECT_EQ(id, p1);
    EXPECT_EQ(vexa_remove_hw_prof(hw_, VEXA_BLK_RSS, 3), VEXA_SUCCESS);
    _KorVexaReleaseToolsAq(handle_);
}

// A map keeps the caller's value; a released packet-type group holds no packet type, so a
// profile added over its packet types afterwards lists no group of them.
TEST_F(VexaDdpLoad, AProfileKeepsItsContextAndAReleasedGroupLeavesItsPacketTypesInNone) {
    Open();
    ASSERT_EQ(Write(buildDdpPackage(Named("Groups"))), KOR_SUCCESS);
    ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
    const ProfileInput input;
    ASSERT_EQ(vexa_add_hw_prof(hw_, VEXA_BLK_RSS, 1, input.ptypes.data(), input.es.data()), VEXA_SUCCESS);
    uintptr_t context = 0;
    EXPECT_EQ(vexa_get_prof_context(hw_, VEXA_BLK_RSS, 1, &context), VEXA_SUCCESS);
    EXPECT_EQ(context, 0u);
    EXPECT_EQ(vexa_set_prof_context(hw_, VEXA_BLK_RSS, 1, 0xC0FFEE), VEXA_SUCCESS);
    EXPECT_EQ(vexa_get_prof_context(hw_, VEXA_BLK_RSS, 1, &context), VEXA_SUCCESS);
    EXPECT_EQ(context, 0xC0FFEEu);
    EXPECT_EQ(vexa_set_prof_context(hw_, VEXA_BLK_RSS, 2, 1), VEXA_ERR_DOES_NOT_EXIST);
    EXPECT_EQ(vexa_get_prof_context(hw_, VEXA_BLK_RSS, 2, &context), VEXA_ERR_DOES_NOT_EXIST);

    vexa_blk_tables& blk = hw_->ddp->tables->blk[VEXA_BLK_RSS];
    const uint8_t udp = blk.ptypes[hostsim::vexa::kPtypeIpv4Udp].ptg;
    const uint8_t tcp = blk.ptypes[hostsim::vexa::kPtypeIpv4Tcp].ptg;
    ASSERT_NE(udp, 0);
    ASSERT_TRUE(blk.ptgs[udp].in_use);
    vexa_ptg_release(hw_, VEXA_BLK_RSS, udp);
    EXPECT_FALSE(blk.ptgs[udp].in_use);
    EXPECT_EQ(blk.ptgs[udp].first, nullptr);
    EXPECT_EQ(blk.ptypes[hostsim::vexa::kPtypeIpv4Udp].ptg, 0);
    EXPECT_EQ(blk.ptypes[hostsim::vexa::kPtypeIpv4Udp].next, nullptr);
    EXPECT_EQ(blk.ptypes[hostsim::vexa::kPtypeIpv4Tcp].ptg, tcp) << "another group keeps its packet type";
    ASSERT_EQ(vexa_add_hw_prof(hw_, VEXA_BLK_RSS, 3, input.ptypes.data(), input.es.data()), VEXA_SUCCESS);
    const vexa_prof_map* map = vexa_find_prof_map(hw_, VEXA_BLK_RSS, 3);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->ptg_cnt, 1);
    EXPECT_EQ(map->ptg[0], 0);
    EXPECT_EQ(vexa_remove_hw_prof(hw_, VEXA_BLK_RSS, 3), VEXA_SUCCESS);
    EXPECT_EQ(vexa_remove_hw_prof(hw_, VEXA_BLK_RSS, 1), VEXA_SUCCESS);
    _KorVexaReleaseToolsAq(handle_);
}

// A flow hash configuration for IPv4/UDP becomes a hardware profile of the hash block with
// the packet types and extraction sequence it names; the inner headers' one is another.
TEST_F(VexaDdpLoad, AFlowHashConfigurationBecomesAHashBlockProfile) {
    Open();
    ASSERT_EQ(Write(buildDdpPackage(Named("Flows"))), KOR_SUCCESS);
    ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
    const vexa_hash_cfg cfg = {0, 1ull << 11 | 1ull << 12 | 1ull << 17 | 1ull << 18, 0, 0};
    uint64_t first = 0;
    uint64_t second = 0;
    ASSERT_EQ(vexa_add_flow_hw_prof(hw_, &cfg, &first), VEXA_SUCCESS);
    EXPECT_EQ(first >> 32, (uint64_t)(VEXA_FLOW_HDR_IPV4 | VEXA_FLOW_HDR_UDP));
    const vexa_prof_map* map = vexa_find_prof_map(hw_, VEXA_BLK_RSS, first);
    ASSERT_NE(map, nullptr);
    const vexa_blk_tables& blk = hw_->ddp->tables->blk[VEXA_BLK_RSS];
    EXPECT_EQ(map->ptg[0], blk.xlt1[hostsim::vexa::kPtypeIpv4Udp]);
    uint8_t prot = 0;
    uint16_t off = 0;
    ASSERT_EQ(vexa_es_word(hw_, VEXA_BLK_RSS, map->prof_id, VEXA_FLOW_HASH_WORDS - 1, &prot, &off), VEXA_SUCCESS);
    EXPECT_EQ(prot, 32);
    EXPECT_EQ(off, 12);
    const vexa_hash_cfg inner = {0, cfg.hash_flds, 1, 0};
    ASSERT_EQ(vexa_add_flow_hw_prof(hw_, &inner, &second), VEXA_SUCCESS);
    EXPECT_NE(second, first);
    // The inner headers' sequence takes the inner IPv4 protocol id: a sequence of its own.
    const vexa_prof_map* innerMap = vexa_find_prof_map(hw_, VEXA_BLK_RSS, second);
    ASSERT_NE(innerMap, nullptr);
    EXPECT_NE(innerMap->prof_id, map->prof_id);
    ASSERT_EQ(vexa_es_word(hw_, VEXA_BLK_RSS, innerMap->prof_id, VEXA_FLOW_HASH_WORDS - 1, &prot, &off), VEXA_SUCCESS);
    EXPECT_EQ(prot, 33);
    const vexa_hash_cfg symmetric = {0, cfg.hash_flds, 0, 1};
    EXPECT_EQ(vexa_add_flow_hw_prof(hw_, &symmetric, &second), VEXA_ERR_PARAM);
    _KorVexaReleaseToolsAq(handle_);
}

#if defined(KOR_TRACK_ALLOCATIONS)
// Every allocation of a hardware profile's add, failed in turn: the add gives back what it
// took (its profile id in the firmware included), so that the same profile adds cleanly after.
TEST_F(VexaDdpLoad, AProfileAddThatRunsOutOfMemoryLeavesNothingHalfMade) {
    Open();
    ASSERT_EQ(Write(buildDdpPackage(Named("Profiles"))), KOR_SUCCESS);
    ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
    const ProfileInput input;
    const std::vector<uint8_t>& ptypes = input.ptypes;
    const std::vector<uint8_t>& es = input.es;
    constexpr uint64_t kCookie = 0x1234;
    lumora_test::AllocationFault fault(false);
    lumora_test::SweepScenario scenario;
    scenario.run = [&]() -> KOR_STATUS {
        const int status = vexa_add_hw_prof(hw_, VEXA_BLK_RSS, kCookie, ptypes.data(), es.data());
        if (status != VEXA_SUCCESS) {
            EXPECT_EQ(status, VEXA_ERR_NO_MEMORY);
            EXPECT_EQ(vexa_find_prof_map(hw_, VEXA_BLK_RSS, kCookie), nullptr);
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        uint8_t prof = 0;
        EXPECT_EQ(vexa_prof_map_id(hw_, VEXA_BLK_RSS, kCookie, &prof), VEXA_SUCCESS);
        EXPECT_EQ(hw_->ddp->tables->blk[VEXA_BLK_RSS].es_ref[prof], 1);
        const vexa_prof_map* map = vexa_find_prof_map(hw_, VEXA_BLK_RSS, kCookie);
        EXPECT_EQ(map != nullptr ? map->ptg_cnt : 0, 1);
        uint8_t prot = 0;
        uint16_t off = 0;
        EXPECT_EQ(vexa_es_word(hw_, VEXA_BLK_RSS, prof, 1, &prot, &off), VEXA_SUCCESS);
        EXPECT_EQ(off, 14);
        // A remove whose command found no memory leaves the profile whole: a second one ends it.
        if (vexa_remove_hw_prof(hw_, VEXA_BLK_RSS, kCookie) != VEXA_SUCCESS) {
            EXPECT_NE(vexa_find_prof_map(hw_, VEXA_BLK_RSS, kCookie), nullptr);
            EXPECT_EQ(vexa_remove_hw_prof(hw_, VEXA_BLK_RSS, kCookie), VEXA_SUCCESS);
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        return KOR_SUCCESS;
    };
    // After every run, failed or not, no reference and no profile id are left: the firmware
    // gives out the first id again.
    scenario.finish = [&] {
        uint16_t id = 0xFFFF;
        EXPECT_EQ(vexa_alloc_resources(hw_, 96, 1, false, &id), VEXA_SUCCESS);
        EXPECT_EQ(id, 0);
        EXPECT_EQ(vexa_free_resources(hw_, 96, 1, &id), VEXA_SUCCESS);
        for (uint32_t p = 0; p < 128; ++p) {
            ASSERT_EQ(hw_->ddp->tables->blk[VEXA_BLK_RSS].es_ref[p], 0) << p;
        }
    };
    lumora_test::SweepFaults(fault, scenario);
    _KorVexaReleaseToolsAq(handle_);
}

#endif

}  // namespace vexa_ddp_load_test
