// Writes the packet-processing package file of the simulated 100-gigabit adapter.
#include "model/vexa/vexa_ddp_package.h"

#include <cstring>
#include <utility>

#include "host/host.h"
#include "model/function.h"

namespace hostsim::vexa {

namespace {

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b.at(at) = (uint8_t)v;
    b.at(at + 1) = (uint8_t)(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.at(at + i) = (uint8_t)(v >> (8 * i));
    }
}

using Section = std::pair<uint32_t, std::vector<uint8_t>>;

// One 4096-byte buffer holding the sections, each 4-byte aligned after the entry table.
std::vector<uint8_t> buffer(const std::vector<Section>& sections) {
    std::vector<uint8_t> b(kDdpBufferSize, 0);
    put16(b, 0, (uint16_t)sections.size());
    size_t at = 4 + 8 * sections.size();
    for (size_t i = 0; i < sections.size(); ++i) {
        at = (at + 3) & ~size_t{3};
        put32(b, 4 + 8 * i, sections[i].first);
        put16(b, 8 + 8 * i, (uint16_t)at);
        put16(b, 10 + 8 * i, (uint16_t)sections[i].second.size());
        memcpy(&b.at(at), sections[i].second.data(), sections[i].second.size());
        at += sections[i].second.size();
    }
    put16(b, 2, (uint16_t)at);
    return b;
}

std::vector<uint8_t> metadata(const DdpPackageOptions& o) {
    std::vector<uint8_t> s(36, 0);
    memcpy(s.data(), o.version.data(), 4);
    memcpy(&s[4], o.name.data(), o.name.size() < 28 ? o.name.size() : 28);
    put32(s, 32, o.trackId);
    return s;
}

std::vector<uint8_t> vlanMap(bool doubleVlan) {
    std::vector<uint8_t> s(28, 0);
    put16(s, 0, 1);
    if (doubleVlan) {
        s[4 + kDdpDvmBit / 8] |= (uint8_t)(1u << (kDdpDvmBit % 8));
    }
    return s;
}

using Words = std::vector<std::pair<uint8_t, uint16_t>>;

void run(Words& w, uint8_t protocol, uint16_t first, uint16_t last) {
    for (uint16_t off = first; off <= last; off += 2) {
        w.push_back({protocol, off});
    }
}

// A section of switch field vectors of 48 words from profile `first` on (null: an empty one).
std::vector<uint8_t> vectorSection(uint16_t first, const std::vector<const Words*>& vectors) {
    std::vector<uint8_t> s(4 + vectors.size() * 48 * 4, 0);
    put16(s, 0, (uint16_t)vectors.size());
    put16(s, 2, first);
    for (size_t p = 0; p < vectors.size(); ++p) {
        for (uint32_t w = 0; w < 48; ++w) {
            const size_t at = 4 + (p * 48 + w) * 4;
            uint8_t protocol = 0xFF;
            uint16_t offset = 0x1FF;
            if (vectors[p] != nullptr && w < vectors[p]->size()) {
                protocol = (*vectors[p])[w].first;
                offset = (*vectors[p])[w].second;
            }
            s[at] = protocol;
            put16(s, at + 1, offset);
        }
    }
    return s;
}

// The outer MAC addresses, ethertype and IPv4 header that every tunnel profile starts with.
Words outerIpv4() {
    Words w = {{0, 0}};
    run(w, 1, 0, 10);
    w.push_back({9, 0});
    run(w, 32, 0, 18);
    return w;
}

void metadataWords(Words& w) {
    w.push_back({255, 40});
    w.push_back({255, 42});
}

// Switch field vectors of 48 words, profiles 0..5: profile 1 extracts the MAC addresses;
// profile 2 is the IPv4 UDP profile: word 0 the switch id, then the MAC addresses, the
// ethertype, the IPv4 header, the UDP ports and the two metadata words, the other words empty
// (free for result indexes); profile 3 is the VLAN IPv4 UDP profile: profile 2's words at the
// same indexes and the VLAN tag's id word after them; profile 4 is a UDP-tunnel profile: the
// outer headers, the tunnel's UDP header and the tunnel header behind it (protocol 52, offsets
// 0..14), the inner MAC addresses and the metadata words; profile 5 a GRE profile: the outer
// headers, the GRE header with its key (protocol 64), the inner MAC addresses, ethertype and
// IPv4 header.
std::vector<uint8_t> switchVectors() {
    Words udp4 = {{0, 0}};
    run(udp4, 1, 0, 10);
    udp4.push_back({9, 0});
    run(udp4, 32, 0, 18);
    run(udp4, 53, 0, 2);
    metadataWords(udp4);
    Words vlan = udp4;
    vlan.push_back({17, 2});
    Words tunnel = outerIpv4();
    run(tunnel, 52, 0, 2);
    run(tunnel, 52, 8, 14);
    run(tunnel, 4, 0, 10);
    metadataWords(tunnel);
    Words gre = outerIpv4();
    run(gre, 64, 0, 6);
    run(gre, 4, 0, 10);
    gre.push_back({10, 0});
    run(gre, 33, 0, 18);
    metadataWords(gre);
    Words mac;
    run(mac, 1, 0, 10);
    return vectorSection(0, {nullptr, &mac, &udp4, &vlan, &tunnel, &gre});
}

// The GTP-U profiles, where the switch keeps them (profiles 41..43): 41 without payload (the
// outer headers, the UDP header as protocol 53 with the GTP-U header's words at 8..14), 42
// empty, 43 with payload (the outer headers, the UDP header as protocol 52 with the GTP-U
// header's words at 8..22, the inner IPv4 header).
std::vector<uint8_t> gtpuVectors() {
    Words noPayload = outerIpv4();
    run(noPayload, 53, 0, 2);
    run(noPayload, 53, 8, 14);
    metadataWords(noPayload);
    Words payload = outerIpv4();
    run(payload, 52, 0, 2);
    run(payload, 52, 8, 22);
    run(payload, 33, 0, 18);
    metadataWords(payload);
    return vectorSection(kDdpGtpuNoPayloadProfile, {&noPayload, nullptr, &payload});
}

// Two boost TCAM entries, at addresses 1 (VXLAN) and 2 (GENEVE).
std::vector<uint8_t> boostTcam() {
    std::vector<uint8_t> s(4 + 2 * 88, 0);
    put16(s, 0, 2);
    for (uint16_t i = 0; i < 2; ++i) {
        put16(s, 4 + 88 * i, (uint16_t)(i + 1));
    }
    return s;
}

std::vector<uint8_t> tunnelLabels() {
    const char* names[] = {"TNL_VXLAN_PF0", "TNL_GENEVE_PF0"};
    std::vector<uint8_t> s(2 + 2 * 66, 0);
    put16(s, 0, 2);
    for (uint16_t i = 0; i < 2; ++i) {
        put16(s, 2 + 66 * i, (uint16_t)(i + 1));
        memcpy(&s[2 + 66 * i + 2], names[i], strlen(names[i]));
    }
    return s;
}

// The hash block's translation 1: every packet type of the package in a group of its own.
std::vector<uint8_t> hashXlt1() {
    const uint16_t ptypes[] = {kPtypeIpv4Udp,  kPtypeIpv4Tcp,  kPtypeIpv4Sctp, kPtypeIpv4Pay,  kPtypeIpv4Frag,
                               kPtypeIpv4Icmp, kPtypeIpv6Udp,  kPtypeIpv6Tcp,  kPtypeIpv6Sctp, kPtypeIpv6Pay,
                               kPtypeIpv6Frag, kPtypeIpv6Icmp, kPtypeMacPay,   kPtypeArp};
    std::vector<uint8_t> s(4 + 1024, 0);
    put16(s, 0, 1024);
    uint8_t group = 1;
    for (uint16_t p : ptypes) {
        s[4 + p] = group++;
    }
    return s;
}

std::vector<uint8_t> counted(uint16_t count, uint32_t header, uint32_t entry) {
    std::vector<uint8_t> s(header + (size_t)count * entry, 0);
    put16(s, 0, count);
    return s;
}

std::vector<uint8_t> segment(uint32_t type, const DdpPackageOptions& o, const char* name,
                             const std::vector<uint8_t>& body) {
    std::vector<uint8_t> s(kDdpSegmentHeader, 0);
    put32(s, 0, type);
    memcpy(&s[4], o.segmentFormat.data(), 4);
    memcpy(&s[12], name, strlen(name));
    s.insert(s.end(), body.begin(), body.end());
    put32(s, 8, (uint32_t)s.size());
    return s;
}

}  // namespace

uint32_t ddpBufferHash(const uint8_t* data, size_t size) {
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < size; ++i) {
        h = (h ^ data[i]) * 0x01000193u;
    }
    return h;
}

std::vector<uint8_t> buildDdpPackage(const DdpPackageOptions& o) {
    std::vector<std::vector<uint8_t>> buffers = {
        buffer({{kDdpSectionMetadata, metadata(o)},
                {kDdpSectionVlanMap, vlanMap(o.doubleVlan)},
                {kDdpSectionSwitchVectors, switchVectors()},
                {kDdpSectionBoostTcam, boostTcam()},
                {kDdpSectionSwitchVectors, gtpuVectors()}}),
        buffer({{kDdpSectionHashXlt1, hashXlt1()},
                {kDdpSectionHashXlt2, counted(768, 4, 2)},
                {kDdpSectionHashTcam, counted(0, 2, 13)},
                {kDdpSectionHashRedirection, counted(128, 4, 1)},
                {kDdpSectionHashExtraction, counted(0, 4, kDdpHashWords * 4)}}),
        buffer({{kDdpSectionTunnelLabels, tunnelLabels()}}),
    };
    constexpr uint32_t kSignedBuffers = 2;  // the metadata buffer is never sent

    std::vector<uint8_t> vexaBody(4 + 8 + 4 + 4, 0);
    put32(vexaBody, 0, 1);  // one device entry
    put32(vexaBody, 12, 0);
    put32(vexaBody, 16, (uint32_t)buffers.size());
    for (const auto& b : buffers) {
        vexaBody.insert(vexaBody.end(), b.begin(), b.end());
    }
    std::vector<std::vector<uint8_t>> segments = {segment(o.segmentType, o, "vexa", vexaBody)};

    if (o.sign) {
        std::vector<uint8_t> manifest(12 + 4 * kSignedBuffers, 0);
        put32(manifest, 0, o.securityVersion);
        put32(manifest, 4, kSignedBuffers);
        for (uint32_t i = 0; i < kSignedBuffers; ++i) {
            put32(manifest, 8 + 4 * i, ddpBufferHash(buffers[i].data(), buffers[i].size()));
        }
        put32(manifest, 8 + 4 * kSignedBuffers, ddpBufferHash(manifest.data(), 8 + 4 * kSignedBuffers) ^ kManifestKey);
        const std::vector<uint8_t> signature = buffer({{kManifestSection, manifest}});
        std::vector<uint8_t> body(108 - kDdpSegmentHeader + 4, 0);
        put32(body, 0, o.segmentType);
        put32(body, 4, kDdpSignatureType);
        put32(body, 8, 0);  // the vexa segment's index
        put32(body, 12, 0);
        put32(body, 16, kSignedBuffers);
        put32(body, 20, 0x80000001u);
        put32(body, 108 - kDdpSegmentHeader, 1);
        body.insert(body.end(), signature.begin(), signature.end());
        segments.push_back(segment(kDdpSegmentSigning, o, "signing", body));
    }
    if (o.txTopology) {
        std::vector<uint8_t> topology(16, 0);
        topology[0] = kDdpTopologyLayers;
        const std::vector<uint8_t> b = buffer({{kDdpSectionSwitchVectors, topology}});
        std::vector<uint8_t> body(12, 0);
        put32(body, 8, 1);
        body.insert(body.end(), b.begin(), b.end());
        segments.push_back(segment(kDdpSegmentTxTopology, o, "tx topology", body));
    }

    std::vector<uint8_t> file(8 + 4 * segments.size(), 0);
    file[0] = 1;
    put32(file, 4, (uint32_t)segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        put32(file, 8 + 4 * i, (uint32_t)file.size());
        file.insert(file.end(), segments[i].begin(), segments[i].end());
    }
    return file;
}

int makeDdpPackageFile(Function& function, const std::vector<ImageArgument>& arguments, std::ostream& out,
                       std::ostream& err) {
    (void)function;  // every simulated 100-gigabit function takes the segment of type 0x10
    DdpPackageOptions o;
    std::string output;
    auto four = [](const ImageArgument& a) {
        const std::vector<uint32_t> v = image_options::dotted(a.name, a.value, 4, 255, "A.B.C.D");
        return std::array<uint8_t, 4>{(uint8_t)v[0], (uint8_t)v[1], (uint8_t)v[2], (uint8_t)v[3]};
    };
    for (const ImageArgument& a : arguments) {
        if (a.name == "-o") {
            output = a.value;
        } else if (a.name == "--version") {
            o.version = four(a);
        } else if (a.name == "--segment-format") {
            o.segmentFormat = four(a);
        } else if (a.name == "--name") {
            if (a.value.size() > 28) {
                throw HostError("--name takes at most 28 characters");
            }
            o.name = a.value;
        } else if (a.name == "--track-id") {
            o.trackId = (uint32_t)image_options::number(a.name, a.value, 0xFFFFFFFFu);
        } else if (a.name == "--svn") {
            o.securityVersion = (uint32_t)image_options::number(a.name, a.value, 0xFFFFFFFFu);
        } else if (a.name == "--unsigned") {
            o.sign = false;
        } else if (a.name == "--no-dvm") {
            o.doubleVlan = false;
        } else if (a.name == "--no-topology") {
            o.txTopology = false;
        } else {
            throw HostError(a.name + " is not an option of a 100-gigabit package");
        }
    }
    if (output.empty()) {
        err << "hostsim: package needs -o FILE\n";
        return 2;
    }
    return image_options::writeImageOrFail(output, buildDdpPackage(o), "packet-processing package", out, err);
}

}  // namespace hostsim::vexa
