// The gigabit family's feature test slots: transmit checksum insertion on the MAC types whose
// transmit path builds the checksum context for the MAC (from 63, advanced descriptors), and
// receive-side scaling on those whose receive path reports the RSS type and hash (from 66)
// when the capability word offers it, the wake-up filters where the module reaches them
// (66 to 72), and receive checksum checking (from MAC type 63, as transmit checksum insertion)
// with the family's receive slot that reads the IPv4 checksum bits of the written-back
// descriptor, and the VLAN test (the loopback run alone on the hub MAC types, which keep no
// filter table), the receive-address filter test, the IPsec test where the adapter offers
// IPsec (gqn), and the MAC-security test and the IPsec test with segmentation on every MAC type.
#include "tremix_diag_features.h"

#include "brun_diagnostics.h"
#include "kor_ops_logic.h"
#include "kor_os.h"

namespace {

// The first MAC type whose transmit descriptors carry the checksum context.
constexpr KOR_MAC_TYPE kFirstChecksumContextMac = 63;
// The first MAC type whose receive path reports the RSS type and hash.
constexpr KOR_MAC_TYPE kFirstRssReportMac = 66;
constexpr uint32_t kRssCapability = 0x1000000;
constexpr uint32_t kIpSecCapability = 0x8000;
// The MAC types whose module reaches the wake-up filter control and status.
constexpr KOR_MAC_TYPE kFirstWakeUpMac = 66;
constexpr KOR_MAC_TYPE kLastWakeUpMac = 72;
// The hub MAC types keep no VLAN filter table (every id passes): their VLAN test is the
// loopback run alone.
constexpr KOR_MAC_TYPE kFirstHubMac = 50;
constexpr KOR_MAC_TYPE kLastHubMac = 62;

template <typename F>
BRUN_DIAGNOSTIC_SLOT _BrunTremixFeatureSlot(F function) {
    return reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(function);
}

// The IPv4 checksum bits of a written-back receive descriptor: legacy, status byte 12 bit 6
// (checked) and error byte 13 bit 6 (bad); extended and advanced, dword 2 bits 6 and 30.
constexpr uint32_t kLegacyStatusByte = 12;
constexpr uint32_t kLegacyErrorByte = 13;
constexpr uint8_t kLegacyIpChecked = 0x40;
constexpr uint8_t kLegacyIpError = 0x40;
constexpr uint32_t kWordIpChecked = 1u << 6;
constexpr uint32_t kWordIpError = 1u << 30;

// Receives the receive checksum test's frame on the current queue: the adapter must have
// checked its IPv4 header checksum (0x486B701A otherwise); `good` tells whether it found it
// right.
KOR_STATUS _BrunTremixReceiveAndCheckChecksum(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* /*parameters*/,
                                              volatile uint32_t* /*stop*/, uint8_t* good) {
    if (node == nullptr || good == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *good = 0;
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t queue = KorGetCurrentRxQueue(handle);
    if (_BrunPollForReceiveResources(node, queue, BRUN_RECEIVE_POLL_MS) == 0) {
        return BRUN_STATUS_PACKET_NOT_RECEIVED;
    }
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    if (buffer == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    uint32_t size = BRUN_PACKET_BUFFER_SIZE;
    uint32_t status = 0;
    uint32_t d[4] = {};
    const KOR_STATUS received = KorReceiveDataAndDescriptorOnQueue(handle, queue, buffer, &size, &status, d);
    KOR_FREE(buffer);
    if (received != KOR_SUCCESS) {
        return BRUN_STATUS_PACKET_NOT_RECEIVED;
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(d);
    const bool legacy = KorGetRxDescriptorType(handle) == 0;
    const bool checked = legacy ? (bytes[kLegacyStatusByte] & kLegacyIpChecked) != 0 : (d[2] & kWordIpChecked) != 0;
    const bool bad = legacy ? (bytes[kLegacyErrorByte] & kLegacyIpError) != 0 : (d[2] & kWordIpError) != 0;
    if (!checked) {
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    *good = bad ? 0 : 1;
    return KOR_SUCCESS;
}

}  // namespace

void _BrunTremixInstallFeatureSlots(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    const KOR_MAC_TYPE mac = KorGetMacType(node->AdapterHandle);
    const bool txRx = (node->InitFlags & BRUN_INIT_FLAG_TX_RX) != 0;
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    if (txRx && mac >= kFirstChecksumContextMac) {
        slots.BrunFuncTestTxChecksumOffload = _BrunTremixFeatureSlot(_BrunGenericTestTxChecksumOffload);
    }
    uint32_t rss = 0;
    if (txRx && mac >= kFirstRssReportMac && KorIsOffloadSupported(node->AdapterHandle, kRssCapability, &rss)) {
        slots.BrunFuncTestRssOffload = _BrunTremixFeatureSlot(_BrunGenericTestRssOffload);
    }
    if (txRx && mac >= kFirstChecksumContextMac) {
        slots.BrunFuncTestRxChecksumOffload = _BrunTremixFeatureSlot(_BrunGenericTestRxChecksumOffload);
        slots.BrunFuncReceiveAndCheckChecksum = _BrunTremixFeatureSlot(_BrunTremixReceiveAndCheckChecksum);
    }
    if (txRx && mac >= kFirstWakeUpMac && mac <= kLastWakeUpMac) {
        slots.BrunFuncTestWakeUpFilters = _BrunTremixFeatureSlot(BrunTestWakeUpFilters);
    }
    if (txRx) {
        const bool hub = mac >= kFirstHubMac && mac <= kLastHubMac;
        slots.BrunFuncTestVlan = _BrunTremixFeatureSlot(hub ? _BrunGenericTestVlanLoopback : _BrunGenericTestVlan);
    }
    if (txRx) {
        slots.BrunFuncTestRxFilters = _BrunTremixFeatureSlot(_BrunGenericTestRxFilters);
    }
    // IPsec where the adapter offers it (gqn): its set-up and transmit context are built.
    uint32_t ipsec = 0;
    if (txRx && KorIsOffloadSupported(node->AdapterHandle, kIpSecCapability, &ipsec)) {
        slots.BrunFuncTestIpSecOffload = _BrunTremixFeatureSlot(_BrunGenericTestIpSecOffload);
    }
    // MAC security on every MAC type. A MAC without the LinkSec engine (or without the LinkSec
    // capability, whose bring-up installs no LinkSec configuration) sends its frames unprotected
    // and they come back without the security-processed status: the test fails validation
    // there, and the engine's entry point refuses it before the slot for want of the capability.
    slots.BrunFuncTestMacSecOffload = _BrunTremixFeatureSlot(_BrunGenericTestMacSecOffload);
    // IPsec with segmentation on every MAC type: the test itself finds out whether the adapter
    // protects and cuts its frames.
    slots.BrunFuncTestIpSecTsoOffload = _BrunTremixFeatureSlot(_BrunGenericTestIpSecTsoOffload);
}
