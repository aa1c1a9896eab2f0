// The tunnel tests of the engine: the filtering tests send NVGRE or VXLAN frames, which the
// family's tunnel filter must steer to receive queue 1, among plain frames, which stay on queue
// 0; the offload tests send tunnelled frames whose checksums the receiver must find broken when
// the transmitter left them out (receive pass) and whole when the transmitter filled them in
// (transmit pass).
#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

constexpr uint32_t kTunnelFilterPackets = 500;
constexpr uint32_t kTunnelOffloadPackets = 100;
constexpr uint32_t kTunnelQueue = 1;
constexpr uint32_t kPlainQueue = 0;
constexpr uint16_t kVxlanUdpPort = 1023;
constexpr uint32_t kVxlanTunnelType = 0;
constexpr uint64_t kPlainFormat = 0xFF06;
constexpr uint32_t kModeIpv4Tcp = BRUN_OFFLOAD_IPV4_CHECKSUM | BRUN_OFFLOAD_TCP_CHECKSUM;
constexpr uint32_t kModeIpv4Udp = BRUN_OFFLOAD_IPV4_CHECKSUM | BRUN_OFFLOAD_UDP_CHECKSUM;
constexpr uint32_t kOffloadTunnel = 0x200000;  // the tunnel bit of the offload mode
constexpr uint32_t kModeIpv4Tunnel = BRUN_OFFLOAD_IPV4_CHECKSUM | kOffloadTunnel;
constexpr uint32_t kRxChecksumErrors = 0x20 | 0x40;  // L4 and IPv4 checksum errors
constexpr uint32_t kTunnelFilterEnable = 1;

struct BRUN_TUNNEL_KIND {
    bool Vxlan;
    uint64_t Variants[3];  // the packet types of the three tunnel variants
    const char* StartLine;
    const char* NoPacketLine;
    const char* ExitLine;
    const char* OffloadNoPacketLine;
};

const BRUN_TUNNEL_KIND kNvgre = {false,
                                 {0xFF0D, 0xFF0E, 0xFF0F},
                                 "Starting NVGRE filtering test\n",
                                 "No packet received in NVGRE filtering test.\n",
                                 "Exiting NVGRE filtering test with status %d.\n",
                                 "No packet received in NVGRE offload test.\n"};
const BRUN_TUNNEL_KIND kVxlan = {true,
                                 {0xFF10, 0xFF11, 0xFF12},
                                 "Starting VXLAN filtering test\n",
                                 "No packet received in VXLAN filtering test.\n",
                                 "Exiting VXLAN filtering test with status %d.\n",
                                 "No packet received in VXLAN offload test.\n"};

uint64_t _BrunWithType(uint64_t format, uint64_t type) { return (type << 16) | (format & 0xFFFF); }

// The VXLAN port: a tunnel on it and the adapter's VXLAN port. Not Implemented counts as done.
// The builder takes the frames' L4 ports from the parameters: a VXLAN frame's outer UDP
// datagram goes to the test's tunnel port. The port the parameters had is answered.
uint16_t _BrunUseVxlanPort(BRUN_TXRX_PARAMETERS* p, const BRUN_TUNNEL_KIND& kind) {
    const uint16_t port = p->DestinationPort;
    if (kind.Vxlan) {
        p->DestinationPort = kVxlanUdpPort;
    }
    return port;
}

KOR_STATUS _BrunAddVxlanPort(KOR_ADAPTER_HANDLE handle, uint32_t* tunnel) {
    KOR_STATUS status = KorAddUdpTunnel(handle, kVxlanUdpPort, kVxlanTunnelType, tunnel);
    if (status != KOR_SUCCESS && status != KOR_NOT_IMPLEMENTED) {
        KorDebugPrint(BRUN_DEBUG_ERROR, " KorAddUdpTunnel: Failed to configure UDP tunnel");
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    status = KorSetVxlanUdpPort(handle, kVxlanUdpPort);
    if (status != KOR_SUCCESS && status != KOR_NOT_IMPLEMENTED) {
        KorDebugPrint(BRUN_DEBUG_ERROR, " _KorConfigureVxlanUdpPortHandle: Failed to configure UDP port for VXLAN");
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _BrunRemoveVxlanPort(KOR_ADAPTER_HANDLE handle, uint32_t tunnel) {
    const KOR_STATUS status = KorDelUdpTunnel(handle, tunnel);
    return status == KOR_SUCCESS || status == KOR_NOT_IMPLEMENTED ? KOR_SUCCESS : BRUN_STATUS_HW_CONFIGURATION_FAILURE;
}

// Descriptor types, queue 0, the start and the link: what both kinds of test do first.
KOR_STATUS _BrunStartTunnelTest(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, KOR_LINK_SETTINGS* linkSettings,
                                volatile uint32_t* stop) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)KorSetTxDescriptorType(handle, 1);
    (void)KorSetRxDescriptorType(handle, 1);
    (void)KorSetCurrentTxQueue(handle, 0);
    (void)KorSetCurrentRxQueue(handle, 0);
    KOR_STATUS status = _BrunStartAdapterForTest(node, p, linkSettings, 1);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to start adapter for test.\n");
        return status;
    }
    status = _BrunSetPreferredLoopbackMode(node, linkSettings);
    if (status != KOR_SUCCESS) {
        return status;
    }
    node->TestState = BRUN_STATE_LINK_TEST;
    if (!_BrunPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to get link\n");
        return BRUN_STATUS_ADAPTER_HAS_NO_LINK;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _BrunConfigureTunnelFilters(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p) {
    const KOR_STATUS status = BrunConfigureTunnelFilters(node, kTunnelFilterEnable, p);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to configure filters.\n");
    }
    return status;
}

// The filtering test's buffers: the three tunnel variants, the plain frame, the receive buffer.
struct BRUN_TUNNEL_BUFFERS {
    uint8_t* Packets[4] = {};
    uint8_t* Rx = nullptr;
    bool Allocate(uint32_t packets) {
        bool ok = true;
        for (uint32_t i = 0; i < packets; ++i) {
            Packets[i] = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
            ok = ok && Packets[i] != nullptr;
        }
        Rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
        if (!ok || Rx == nullptr) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to allocate memory for received packets filters.\n");
            return false;
        }
        return true;
    }
    void Free() {
        for (uint8_t*& packet : Packets) {
            KOR_FREE(packet);
        }
        KOR_FREE(Rx);
    }
};

// Receives the frame on the expected queue; a time-out there looks on the default queue, which
// names the wrong steering but stays a time-out.
KOR_STATUS _BrunReceiveSteered(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* p, const BRUN_TUNNEL_KIND& kind,
                               uint32_t queue, uint8_t* rx) {
    memset(rx, 0, BRUN_PACKET_BUFFER_SIZE);
    uint32_t received = BRUN_PACKET_BUFFER_SIZE;
    uint32_t receiveStatus = 0;
    KOR_STATUS status = _BrunPollForAndReceivePacket(node, p, queue, rx, &received, nullptr, &receiveStatus);
    if (status == KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Packet received in queue %d\n", queue);
        return KOR_SUCCESS;
    }
    if (status != BRUN_STATUS_PACKET_NOT_RECEIVED) {
        return status;
    }
    KorDebugPrint(BRUN_DEBUG_ERROR, "%s", kind.NoPacketLine);
    received = BRUN_PACKET_BUFFER_SIZE;
    const KOR_STATUS fallback =
        _BrunPollForAndReceivePacket(node, p, kPlainQueue, rx, &received, nullptr, &receiveStatus);
    if (fallback == KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Received in default queue instead.\n");
        return BRUN_STATUS_PACKET_NOT_RECEIVED;
    }
    return fallback;
}

KOR_STATUS _BrunTunnelFilteringTest(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, KOR_LINK_SETTINGS* linkSettings,
                                    volatile uint32_t* stop, const BRUN_TUNNEL_KIND& kind) {
    if (node == nullptr || p == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TUNNEL_BUFFERS b;
    if (!b.Allocate(4)) {
        b.Free();
        return KOR_NOT_ENOUGH_SPACE;
    }
    KOR_STATUS status = _BrunConfigureTunnelFilters(node, p);
    // The three tunnel variants, then the plain frame; every send takes the plain frame's length.
    uint32_t length = 0;
    const uint64_t pattern = p->PacketFormat;
    const uint16_t port = _BrunUseVxlanPort(p, kind);
    for (uint32_t i = 0; i < 4 && status == KOR_SUCCESS; ++i) {
        p->PacketFormat = _BrunWithType(pattern, i < 3 ? kind.Variants[i] : kPlainFormat);
        length = BrunBuildPacket(node, p, nullptr, BRUN_PACKET_BUFFER_SIZE, nullptr, b.Packets[i]);
    }
    p->DestinationPort = port;
    if (status == KOR_SUCCESS) {
        status = _BrunStartTunnelTest(node, p, linkSettings, stop);
    }
    if (status == KOR_SUCCESS) {
        status = _BrunConfigureTunnelFilters(node, p);
    }
    uint32_t tunnel = 0;
    if (status == KOR_SUCCESS && kind.Vxlan) {
        status = _BrunAddVxlanPort(handle, &tunnel);
    }
    if (status != KOR_SUCCESS) {
        b.Free();
        node->TestState = BRUN_STATE_IDLE;
        return status;
    }
    KorDebugPrint(BRUN_DEBUG_TUNNEL, "%s", kind.StartLine);
    node->TestState = BRUN_STATE_BUSY;
    const uint32_t txQueue = KorGetCurrentTxQueue(handle);
    uint32_t packet = 0;  // index into the buffers: the first variant first
    uint32_t queue = kTunnelQueue;
    for (uint32_t n = 1; n <= kTunnelFilterPackets && status == KOR_SUCCESS; ++n) {
        if (stop != nullptr && *stop != 0) {
            break;
        }
        p->RxQueueNumber = queue;
        (void)KorSetCurrentRxQueue(handle, queue);
        const uint32_t confirm = 1;
        if (_BrunSendOnePacket(node, p, txQueue, b.Packets[packet], length, &confirm) != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to send packet.\n");
            status = BRUN_STATUS_PACKET_NOT_SENT;
            break;
        }
        status = _BrunReceiveSteered(node, p, kind, queue, b.Rx);
        // The frame after the n-th success.
        if (n % 7 == 0) {
            packet = 0;
        } else if (n % 5 == 0) {
            packet = 1;
        } else if (n % 3 != 0) {
            packet = 3;
        } else {
            packet = 2;
        }
        queue = packet == 3 ? kPlainQueue : kTunnelQueue;
    }
    (void)BrunConfigureTunnelFiltersEx(node, kTunnelFilterEnable, p);
    if (kind.Vxlan && _BrunRemoveVxlanPort(handle, tunnel) != KOR_SUCCESS) {
        b.Free();
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    // Each queue is disabled before its resources are freed: a family may refuse to free the
    // ring of a queue the device can still write.
    for (const uint32_t q : {kPlainQueue, kTunnelQueue}) {
        (void)KorDisableReceiveQueue(handle, q);
        (void)KorFreeReceiveResourcesPerQueue(handle, q);
    }
    (void)KorSetOffloadMode(handle, 0);
    (void)KorStopAdapter(handle);
    KorDebugPrint(BRUN_DEBUG_TUNNEL, kind.ExitLine, status);
    b.Free();
    node->TestState = BRUN_STATE_IDLE;
    return status;
}

// One pass of the offload test: the receive pass sends the frames without the checksums the
// builder left out, and the receiver must flag both; the transmit pass lets the adapter fill
// them in, and the receiver must flag neither.
KOR_STATUS _BrunTunnelOffloadPass(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, KOR_LINK_SETTINGS* linkSettings,
                                  volatile uint32_t* stop, const BRUN_TUNNEL_KIND& kind, bool receivePass,
                                  BRUN_TUNNEL_BUFFERS& b) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KOR_STATUS status = _BrunStartTunnelTest(node, p, linkSettings, stop);
    if (status != KOR_SUCCESS) {
        return status;
    }
    (void)KorReadAdapterMacAddress(handle, node->MacAddress);
    node->TestState = BRUN_STATE_BUSY;
    uint32_t tunnel = 0;
    if (kind.Vxlan) {
        status = _BrunAddVxlanPort(handle, &tunnel);
    }
    const uint64_t pattern = p->PacketFormat;
    for (uint32_t k = 0; k < kTunnelOffloadPackets && status == KOR_SUCCESS; ++k) {
        if (stop != nullptr && *stop != 0) {
            break;
        }
        uint32_t mode = kModeIpv4Udp;
        uint64_t type = kind.Variants[1];
        if (k % 5 == 0) {
            mode = kModeIpv4Tcp;
            type = kind.Variants[0];
        } else if (k % 3 != 0) {
            mode = kModeIpv4Tunnel;
            type = kind.Variants[2];
        }
        (void)KorSetOffloadMode(handle, mode);
        p->PacketFormat = _BrunWithType(pattern, type);
        const uint16_t port = _BrunUseVxlanPort(p, kind);
        const uint32_t length = _BrunBuildOffloadFrame(node, p, nullptr, b.Packets[0]);
        p->DestinationPort = port;
        if (receivePass) {
            (void)KorSetOffloadMode(handle, 0);
        }
        const uint32_t confirm = 1;
        if (_BrunSendOnePacket(node, p, KorGetCurrentTxQueue(handle), b.Packets[0], length, &confirm) != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to send packet.\n");
            status = BRUN_STATUS_PACKET_NOT_SENT;
            break;
        }
        memset(b.Rx, 0, BRUN_PACKET_BUFFER_SIZE);
        uint32_t received = BRUN_PACKET_BUFFER_SIZE;
        uint32_t receiveStatus = 0;
        status = _BrunPollForAndReceivePacket(node, p, KorGetCurrentRxQueue(handle), b.Rx, &received, nullptr,
                                              &receiveStatus);
        if (status == BRUN_STATUS_PACKET_NOT_RECEIVED) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "%s", kind.OffloadNoPacketLine);
        } else if (status == KOR_SUCCESS && receivePass && (receiveStatus & kRxChecksumErrors) != kRxChecksumErrors) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Rx offload failed - no checksum corruption detected.\n");
            status = BRUN_STATUS_PACKET_FAILED_VALIDATION;
        } else if (status == KOR_SUCCESS && !receivePass && (receiveStatus & kRxChecksumErrors) != 0) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Tx offload failed - checksum corruption detected.\n");
            status = BRUN_STATUS_PACKET_FAILED_VALIDATION;
        }
    }
    p->PacketFormat = pattern;
    node->TestState = BRUN_STATE_IDLE;
    (void)KorDisableReceiveQueue(handle, 0);  // disabled first, so that the free is not refused
    (void)KorFreeReceiveResourcesPerQueue(handle, 0);
    (void)KorSetOffloadMode(handle, 0);
    if (kind.Vxlan && _BrunRemoveVxlanPort(handle, tunnel) != KOR_SUCCESS && status == KOR_SUCCESS) {
        status = BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    return status;
}

KOR_STATUS _BrunTunnelOffloadTest(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, KOR_LINK_SETTINGS* linkSettings,
                                  volatile uint32_t* stop, const BRUN_TUNNEL_KIND& kind) {
    if (node == nullptr || p == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    BRUN_TUNNEL_BUFFERS b;
    if (!b.Allocate(3)) {
        b.Free();
        return KOR_NOT_ENOUGH_SPACE;
    }
    KOR_STATUS status = KOR_SUCCESS;
    for (const bool receivePass : {true, false}) {
        status = _BrunTunnelOffloadPass(node, p, linkSettings, stop, kind, receivePass, b);
        if (status != KOR_SUCCESS) {
            break;
        }
    }
    (void)KorStopAdapter(node->AdapterHandle);
    if (!kind.Vxlan) {
        KorDebugPrint(BRUN_DEBUG_TUNNEL, "Exiting NVGRE offload test with status %d.\n", status);
    }
    b.Free();
    node->TestState = BRUN_STATE_IDLE;
    return status;
}

}  // namespace

KOR_STATUS _BrunGenericTestNvgreFiltering(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                          KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    return _BrunTunnelFilteringTest(node, parameters, linkSettings, stop, kNvgre);
}

KOR_STATUS _BrunGenericTestVxlanFiltering(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                          KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    return _BrunTunnelFilteringTest(node, parameters, linkSettings, stop, kVxlan);
}

KOR_STATUS _BrunGenericTestNvgreOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                        KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    return _BrunTunnelOffloadTest(node, parameters, linkSettings, stop, kNvgre);
}

KOR_STATUS _BrunGenericTestVxlanOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                        KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    return _BrunTunnelOffloadTest(node, parameters, linkSettings, stop, kVxlan);
}
