// The builder's frames decoded by an independent dissector: the packet types of the table, the
// segments of a large TCP frame and the flow-control frames go into one pcap file and one run
// of tshark with every checksum check on. No frame may be malformed or carry an error, every
// checksum must be good, and the decoded fields must be the ones built.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dissector.h"
#include "packet_type_table.h"

namespace {

using packet_test::TestNode;

// What the dissector must decode for a packet type.
struct Expected {
    std::string protocols;            // frame.protocols
    std::vector<std::string> ipLen;   // ip.len of each IPv4 header, outer first
    std::vector<std::string> vlanId;  // vlan.id of each tag
    std::string sourcePort;           // of the innermost TCP/UDP/SCTP header ("" = not checked)
    std::string checksums;            // the checksum fields that must be present, good
};

const std::map<uint32_t, Expected>& ExpectedByType() {
    static const std::map<uint32_t, Expected> table = {
        {3, {"eth:ethertype:data", {}, {}, "", ""}},
        {4, {"eth:llc:data", {}, {}, "", ""}},
        {5, {"eth:ethertype:ipv6:tcp:data", {}, {}, "40000", "tcp"}},
        {6, {"eth:ethertype:ip:tcp:data", {"SIZE-14"}, {}, "40000", "ip tcp"}},
        {7, {"eth:llc:ip:tcp:data", {"SIZE-22"}, {}, "40000", "ip tcp"}},
        {8, {"eth:ethertype:ip:udp:data", {"SIZE-14"}, {}, "40000", "ip udp"}},
        {9, {"eth:llc:ip:udp:data", {"SIZE-22"}, {}, "40000", "ip udp"}},
        {12, {"eth:ethertype:ip:sctp:data", {"SIZE-14"}, {}, "1022", "ip sctp"}},
        {38, {"eth:ethertype:ip:sctp:data", {"SIZE-14"}, {}, "1022", "ip sctp"}},
        {13,
         {"eth:ethertype:vlan:ethertype:ip:gre:eth:ethertype:vlan:ethertype:ip:tcp:data",
          {"SIZE-18", "SIZE-64"},
          {"100", "1"},
          "40000",
          "ip tcp"}},
        {14,
         {"eth:ethertype:vlan:ethertype:ip:gre:eth:ethertype:vlan:ethertype:ip:udp:data",
          {"SIZE-18", "SIZE-64"},
          {"100", "1"},
          "40000",
          "ip udp"}},
        {15,
         {"eth:ethertype:vlan:ethertype:ip:gre:eth:ethertype:vlan:ethertype:ip:sctp",
          {"SIZE-18", "SIZE-64"},
          {"100", "1"},
          "",
          "ip sctp"}},
        {16,
         {"eth:ethertype:vlan:ethertype:ip:udp:vxlan:eth:ethertype:vlan:ethertype:ip:tcp:data",
          {"SIZE-18", "SIZE-72"},
          {"1", "1"},
          "1021",
          "ip udp tcp"}},
        {17,
         {"eth:ethertype:vlan:ethertype:ip:udp:vxlan:eth:ethertype:vlan:ethertype:ip:udp:data",
          {"SIZE-18", "SIZE-72"},
          {"1", "1"},
          "1021",
          "ip udp"}},
        {18,
         {"eth:ethertype:vlan:ethertype:ip:udp:vxlan:eth:ethertype:vlan:ethertype:ip:sctp",
          {"SIZE-18", "SIZE-72"},
          {"1", "1"},
          "",
          "ip udp sctp"}},
        {24, {"eth:ethertype:ipv6:udp:data", {}, {}, "40000", "udp"}},
        {25, {"eth:ethertype:vlan:ethertype:data", {}, {"1"}, "", ""}},
        {26, {"eth:ethertype:vlan:llc:data", {}, {"1"}, "", ""}},
        {27, {"eth:ethertype:ptp", {}, {}, "", ""}},
        {29, {"eth:llc:data", {}, {}, "", ""}},
        {31, {"eth:ethertype:ip:data", {"SIZE-14"}, {}, "", "ip"}},
        {32, {"eth:ethertype:ipv6:data", {}, {}, "", ""}},
        {36, {"eth:ethertype:ip:tcp:data", {"SIZE-14"}, {}, "1021", "ip tcp"}},
        {37, {"eth:ethertype:ip:udp:data", {"SIZE-14"}, {}, "1021", "ip udp"}},
        {39, {"eth:ethertype:ip:udp:data", {"SIZE-14"}, {}, "1021", "ip udp"}},
        {40, {"eth:ethertype:ip:udp:data", {"SIZE-14"}, {}, "2049", "ip udp"}},
        {33, {"eth:ethertype:ip:ah:tcp:telnet", {"SIZE-14"}, {}, "1025", "ip tcp"}},  // port 23
        {2, {"eth:ethertype:data", {}, {}, "", ""}},
        {1, {"eth:llc:data", {}, {}, "", ""}},
    };
    return table;
}

std::string Resolve(const std::string& value, uint32_t size) {
    if (value.rfind("SIZE-", 0) == 0) {
        return std::to_string(size - std::stoul(value.substr(5)));
    }
    return value;
}

std::string Describe(const dissector::DissectedFrame& frame) {
    std::ostringstream out;
    for (const auto& [name, values] : frame.fields) {
        out << "  " << name << " =";
        for (const std::string& v : values) {
            out << " " << v;
        }
        out << "\n";
    }
    return out.str();
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) {
        words.push_back(w);
    }
    return words;
}

TEST(PacketDissector, EveryFrameDecodesWithGoodChecksumsAndItsFields) {
    std::string why;
    ASSERT_TRUE(dissector::Available(&why)) << why;

    struct Built {
        std::string name;
        uint32_t size;
        Expected expected;
    };
    dissector::Request request;
    std::vector<Built> built;
    for (const packet_test::TypeCase& c : packet_test::TypeCases()) {
        if (!c.dissect) {
            continue;
        }
        TestNode n;
        BRUN_PACKET_PARAMETERS p = packet_test::UsableParameters(c.type, c.size);
        // VXLAN frames keep the default ports, so that only the outer UDP header (to port 1023)
        // is taken for VXLAN.
        p.UseDefaultHeaderFields = c.type >= 16 && c.type <= 18;
        std::vector<uint8_t> f = packet_test::Frame();
        const uint32_t length = _BrunBuildTestPacket(n.get(), &p, packet_test::kPeerMac, 0, nullptr, f.data());
        ASSERT_NE(length, 0u) << "type " << c.type;
        f.resize(length);
        request.frames.push_back(f);
        auto it = ExpectedByType().find(c.type);
        ASSERT_NE(it, ExpectedByType().end()) << "no expectation for type " << c.type;
        built.push_back({"type " + std::to_string(c.type) + " size " + std::to_string(c.size), length, it->second});
    }
    // The segments of a 2,500-byte TCP payload at a segment size of 1,000.
    {
        TestNode n;
        n.stack()->Adapter.SegmentSize = 1000;
        BRUN_PACKET_PARAMETERS p = packet_test::UsableParameters(6, 54 + 2500);
        std::vector<uint8_t> f = packet_test::Frame();
        const uint32_t length = _BrunBuildTestPacket(n.get(), &p, packet_test::kPeerMac, 0, nullptr, f.data());
        std::vector<uint8_t> segments(3 * 1054);
        uint32_t lengths[3] = {};
        uint32_t count = 0;
        ASSERT_EQ(_BrunBuildPacketSegments(n.get(), f.data(), length, segments.data(), (uint32_t)segments.size(),
                                           lengths, 3, &count),
                  0u);
        ASSERT_EQ(count, 3u);
        for (uint32_t k = 0; k < count; k++) {
            request.frames.emplace_back(segments.begin() + k * 1054, segments.begin() + k * 1054 + lengths[k]);
            built.push_back({"segment " + std::to_string(k),
                             lengths[k],
                             {"eth:ethertype:ip:tcp:data", {"SIZE-14"}, {}, "40000", "ip tcp"}});
        }
    }
    // An ESP frame with its trailer.
    {
        TestNode n;
        n.stack()->Adapter.IpSecSa = {0x0A000009, 0x4242, 1, 7, 5000};
        BRUN_PACKET_PARAMETERS p = packet_test::UsableParameters(34, 150);
        std::vector<uint8_t> f = packet_test::Frame();
        f.resize(_BrunBuildTestPacket(n.get(), &p, packet_test::kPeerMac, 0, nullptr, f.data()));
        ASSERT_FALSE(f.empty());
        request.frames.push_back(f);
        built.push_back({"ESP", (uint32_t)f.size(), {"eth:ethertype:ip:esp", {"SIZE-14"}, {}, "", "ip"}});
    }
    // FCoE frames with and without the device header.
    for (uint32_t type : {10u, 11u}) {
        TestNode n;
        BRUN_PACKET_PARAMETERS p = packet_test::UsableParameters(type, 200);
        p.UseDefaultHeaderFields = 1;
        std::vector<uint8_t> f = packet_test::Frame();
        f.resize(_BrunBuildTestPacket(n.get(), &p, packet_test::kPeerMac, 0, nullptr, f.data()));
        ASSERT_FALSE(f.empty());
        request.frames.push_back(f);
        built.push_back({"FCoE " + std::to_string(type),
                         (uint32_t)f.size(),
                         {"eth:ethertype:vlan:ethertype:fcoe:fc:data", {}, {"1"}, "", ""}});
    }
    // The flow-control frames.
    {
        TestNode n;
        const uint16_t pause = 0x1234;
        std::vector<uint8_t> f(64);
        f.resize(_BrunBuildFlowControlFrame(n.get(), nullptr, BRUN_FLOW_CONTROL_PAUSE, &pause, f.data()));
        request.frames.push_back(f);
        built.push_back({"PAUSE", 60, {"eth:ethertype:macc", {}, {}, "", ""}});
        const uint16_t pfc[9] = {0x0003, 10, 20, 0, 0, 0, 0, 0, 0};
        f.assign(64, 0);
        f.resize(_BrunBuildFlowControlFrame(n.get(), nullptr, BRUN_FLOW_CONTROL_PFC, pfc, f.data()));
        request.frames.push_back(f);
        built.push_back({"PFC", 60, {"eth:ethertype:macc", {}, {}, "", ""}});
    }
    request.fields = {"frame.protocols",
                      "ip.len",
                      "ip.checksum.status",
                      "tcp.checksum.status",
                      "udp.checksum.status",
                      "sctp.checksum.status",
                      "vlan.id",
                      "tcp.srcport",
                      "udp.srcport",
                      "sctp.srcport",
                      "udp.length",
                      "ipv6.plen",
                      "ip.src",
                      "macc.opcode",
                      "macc.pause_time",
                      "gre.key",
                      "macc.cbfc.pause_time.c1",
                      "vxlan.vni",
                      "ptp.v2.messagelength",
                      "esp.spi",
                      "esp.sequence",
                      "fcoe.crc.status",
                      "fcoe.eof"};
    request.decodeAs = {"udp.port==1023,vxlan"};

    std::vector<dissector::DissectedFrame> decoded;
    std::string error;
    ASSERT_TRUE(dissector::Dissect(request, &decoded, &error)) << error;
    ASSERT_EQ(decoded.size(), built.size());
    for (size_t i = 0; i < built.size(); i++) {
        const dissector::DissectedFrame& d = decoded[i];
        const Built& b = built[i];
        SCOPED_TRACE(b.name + "\n" + Describe(d));
        EXPECT_FALSE(d.malformed);
        EXPECT_TRUE(d.errors.empty()) << d.errors.front();
        EXPECT_EQ(d.First("frame.protocols"), b.expected.protocols);
        for (const char* field :
             {"ip.checksum.status", "tcp.checksum.status", "udp.checksum.status", "sctp.checksum.status"}) {
            for (const std::string& status : d.All(field)) {
                EXPECT_EQ(status, "1") << field << " is not good";
            }
        }
        for (const std::string& protocol : Words(b.expected.checksums)) {
            EXPECT_FALSE(d.All(protocol + ".checksum.status").empty()) << protocol << " checksum not checked";
        }
        std::vector<std::string> ipLen;
        for (const std::string& v : b.expected.ipLen) {
            ipLen.push_back(Resolve(v, b.size));
        }
        EXPECT_EQ(d.All("ip.len"), ipLen);
        EXPECT_EQ(d.All("vlan.id"), b.expected.vlanId);
        if (!b.expected.sourcePort.empty()) {
            std::vector<std::string> ports = d.All("tcp.srcport");
            for (const char* field : {"udp.srcport", "sctp.srcport"}) {
                std::vector<std::string> more = d.All(field);
                ports.insert(ports.end(), more.begin(), more.end());
            }
            ASSERT_FALSE(ports.empty());
            EXPECT_EQ(ports.back(), b.expected.sourcePort);
        }
    }
    // Fields of single frames.
    auto find = [&](const std::string& name) -> const dissector::DissectedFrame& {
        for (size_t i = 0; i < built.size(); i++) {
            if (built[i].name == name) {
                return decoded[i];
            }
        }
        static const dissector::DissectedFrame none;
        ADD_FAILURE() << "no frame " << name;
        return none;
    };
    EXPECT_EQ(find("type 6 size 200").First("ip.src"), "10.0.0.1");
    EXPECT_EQ(find("type 5 size 200").First("ipv6.plen"), "146");
    EXPECT_EQ(find("type 24 size 200").First("udp.length"), "146");
    EXPECT_EQ(find("type 13 size 300").First("gre.key"), "0x00000100") << "VSID 1, flow id 0";
    EXPECT_EQ(find("type 16 size 300").First("vxlan.vni"), "1");
    EXPECT_EQ(find("type 27 size 80").First("ptp.v2.messagelength"), "66");
    EXPECT_EQ(find("PAUSE").First("macc.pause_time"), "4660");
    EXPECT_EQ(find("segment 2").First("ip.len"), "540");
    EXPECT_EQ(find("ESP").First("esp.spi"), "0x00004242");
    EXPECT_EQ(find("ESP").First("esp.sequence"), "7");
    for (const char* fcoe : {"FCoE 10", "FCoE 11"}) {
        EXPECT_EQ(find(fcoe).First("fcoe.crc.status"), "1") << fcoe << ": the FC CRC";
        EXPECT_EQ(find(fcoe).First("fcoe.eof"), "0x42") << fcoe;
    }
    EXPECT_EQ(find("PFC").First("macc.cbfc.pause_time.c1"), "20");
}

}  // namespace

namespace {

// The dissector check itself: a frame with a spoilt checksum and a cut frame are reported.
TEST(PacketDissector, SpoiltChecksumsAndCutFramesAreReported) {
    std::string why;
    ASSERT_TRUE(dissector::Available(&why)) << why;
    TestNode n;
    BRUN_PACKET_PARAMETERS p = packet_test::UsableParameters(8, 200);
    std::vector<uint8_t> f = packet_test::Frame();
    ASSERT_EQ(_BrunBuildTestPacket(n.get(), &p, nullptr, 0, nullptr, f.data()), 200u);
    f.resize(200);
    dissector::Request request;
    std::vector<uint8_t> badIp = f;
    badIp[14 + 10] ^= 0x01;
    std::vector<uint8_t> badUdp = f;
    badUdp[100] ^= 0x01;
    std::vector<uint8_t> cut(f.begin(), f.begin() + 30);
    request.frames = {f, badIp, badUdp, cut};
    request.fields = {"ip.checksum.status", "udp.checksum.status"};
    std::vector<dissector::DissectedFrame> decoded;
    std::string error;
    ASSERT_TRUE(dissector::Dissect(request, &decoded, &error)) << error;
    ASSERT_EQ(decoded.size(), 4u);
    EXPECT_EQ(decoded[0].First("ip.checksum.status"), "1");
    EXPECT_TRUE(decoded[0].errors.empty());
    EXPECT_EQ(decoded[1].First("ip.checksum.status"), "0");
    EXPECT_FALSE(decoded[1].errors.empty());
    EXPECT_EQ(decoded[2].First("udp.checksum.status"), "0");
    EXPECT_TRUE(decoded[3].malformed || !decoded[3].errors.empty());
}

}  // namespace
