// The simulated 100-gigabit firmware's packet-processing package (vexa_ddp_package.h):
// downloads in 4096-byte buffers (0x0C40), uploads of the sections it uses (0x0C41), run-time
// updates (0x0C42), the package list (0x0C43), the Tx scheduler topology (0x0417, 0x0418; the
// layer count that vexa_scheduler.h answers in 0x0412), the VLAN mode (0x020C, 0x020D) and the profile ids and TCAM
// entries of the classification blocks (0x0208, 0x0209 with their resource types).
//
// A download collects buffers until the one with the last bit; only then does the package
// become active, so a refused download leaves the package the adapter had. Refusals:
//   14  a buffer whose section table is broken (section count 0 or above 511, data end
//       outside 12..4096, a section beyond the data end)
//   24  an unsigned package while the knob ddp_require_signature is set
//   25  a manifest whose signature does not match
//   26  a manifest whose security version is below the highest one accepted so far
//   28  a buffer whose hash is not the manifest's next one (a reordered or changed package)
// The error offset (the buffer's index in the run) and information (the code) go back in the
// buffer. Once a package was downloaded, the global configuration lock answers "no work"
// until a core or global reset. A Tx topology set waits for that reset to take effect; the
// VLAN mode set takes effect at once (double VLAN mode at power-on). A core or global reset
// also drops the run-time updates and the tunnels they opened and puts the VLAN mode back to
// double: the package runs as it was downloaded, its classification resources all free,
// until the download the reset lets in chooses the VLAN mode again.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/vexa/vexa_descriptor.h"

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

class DdpEngine {
public:
    explicit DdpEngine(Function& function) : function_(function) {}

    static bool handles(uint16_t opcode);
    uint16_t execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);
    // Allocations and frees of the classification blocks' resource types.
    static bool handlesResources(uint16_t opcode, const std::vector<uint8_t>& buffer);
    uint16_t executeResources(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);

    // A package was downloaded since the last core or global reset.
    bool downloaded() const { return downloaded_; }
    // A core or global reset: a topology that was set takes effect, a new download may come.
    void reset();

    // What tests and `hostsim show` read.
    bool active() const { return !sections_.empty(); }
    const uint8_t* activeVersion() const { return version_; }
    std::string activeName() const;
    uint32_t schedulerLayers() const { return layers_; }
    bool doubleVlanMode() const { return doubleVlan_; }
    uint32_t downloads() const { return downloads_; }
    // The hash block's hash of a frame by an extraction sequence (4-byte words: protocol id,
    // 16-bit offset, reserved; protocol 0xFF is an empty word): the 16-bit words the sequence
    // names, each taken at its offset from the start of its header in the frame (zero where
    // the frame has no such header or ends before), hashed in sequence order.
    static uint32_t flowHash(const std::vector<uint8_t>& frame, const uint8_t* words, size_t count);
    uint32_t updates() const { return updates_; }
    // The switch field vector of a profile in the active package (48 words of protocol id and
    // 16-bit offset), empty when there is none.
    static constexpr size_t kSwitchVectorBytes = 192;
    std::vector<uint8_t> switchVector(uint16_t profile) const;
    // The UDP ports of the tunnels opened in the boost TCAM by run-time updates (type 0x38).
    std::set<uint16_t> tunnelPorts() const;
    // The classification profile of a block (0..4) that a frame of packet type `ptype` for the
    // VSI number `vsi` gets (vexa_ddp_profiles.cpp), -1 when none; the extraction sequence of a
    // profile (4-byte words), empty when the block has none written for it.
    int profileFor(uint32_t block, uint16_t vsi, uint16_t ptype) const;
    std::vector<uint8_t> extraction(uint32_t block, uint16_t profile) const;
    // The ids of a classification resource type held (profile ids, TCAM entries).
    size_t allocatedCount(uint16_t type) const {
        auto it = allocated_.find(type);
        return it == allocated_.end() ? 0 : it->second.size();
    }

private:
    struct Manifest {
        uint32_t securityVersion = 0;
        std::vector<uint32_t> hashes;
        size_t next = 0;
    };
    uint16_t download(Descriptor& d, std::vector<uint8_t>& buffer);
    uint16_t upload(std::vector<uint8_t>& buffer, bool& dataBack);
    uint16_t update(Descriptor& d, std::vector<uint8_t>& buffer);
    uint16_t listPackages(std::vector<uint8_t>& buffer, bool& dataBack);
    uint16_t refuse(std::vector<uint8_t>& buffer, uint16_t code);
    void commit();
    // The active package's sections from its downloaded buffers alone.
    void loadSections();
    void noteTunnelPorts(const uint8_t* section, size_t size);

    Function& function_;
    // The active package: its sections by type in download order, its identity.
    std::multimap<uint32_t, std::vector<uint8_t>> sections_;
    std::vector<std::vector<uint8_t>> buffers_;  // the content buffers, as downloaded
    uint8_t version_[4] = {};
    char name_[28] = {};
    uint32_t trackId_ = 0;
    // The download in progress.
    std::vector<std::vector<uint8_t>> staged_;
    bool haveManifest_ = false;
    Manifest manifest_;
    uint32_t highestSecurityVersion_ = 0;
    bool downloaded_ = false;
    uint32_t downloads_ = 0;
    uint32_t updates_ = 0;
    // Tx topology and VLAN mode.
    uint32_t layers_ = 9;
    uint32_t pendingLayers_ = 0;  // set, waiting for the reset
    bool doubleVlan_ = true;
    std::map<uint16_t, uint16_t> tunnelPorts_;  // boost TCAM address -> UDP port
    // Allocated ids per resource type.
    std::map<uint16_t, std::set<uint16_t>> allocated_;
};

}  // namespace hostsim::vexa
