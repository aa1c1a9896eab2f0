// Runs the independent dissector `tshark` over frames written to one pcap file, with the IPv4,
// TCP, UDP and SCTP checksum checks on, and gives back per frame the fields asked for, whether
// the frame was malformed and the expert messages of error severity.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dissector {

struct DissectedFrame {
    // Field name -> its values in the frame, in order (a field may occur several times, e.g.
    // the outer and the inner IPv4 header of a tunnelled frame).
    std::map<std::string, std::vector<std::string>> fields;
    bool malformed = false;
    std::vector<std::string> errors;  // expert messages of error severity
    // The values of one field ("" when it is missing).
    std::string First(const std::string& name) const;
    std::vector<std::string> All(const std::string& name) const;
};

struct Request {
    std::vector<std::vector<uint8_t>> frames;  // Ethernet frames without FCS
    std::vector<std::string> fields;           // tshark field names to read
    std::vector<std::string> decodeAs;         // "-d" rules, e.g. "udp.port==1023,vxlan"
};

// Whether tshark can be run; `why` says what is missing when it cannot.
bool Available(std::string* why);

// Writes the frames to a temporary pcap, runs tshark once and parses its output. false (with
// `error`) when tshark is missing or fails, or its output does not have one line per frame.
bool Dissect(const Request& request, std::vector<DissectedFrame>* out, std::string* error);

// Writes a pcap file (Ethernet link type) of the frames.
bool WritePcap(const std::string& path, const std::vector<std::vector<uint8_t>>& frames);

}  // namespace dissector
