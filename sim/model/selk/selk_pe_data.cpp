// The simulated protocol engine's data path (selk_pe_data.h).
#include "model/selk/selk_pe_data.h"

#include <algorithm>

#include "model/selk/selk_pe_engine.h"

namespace hostsim::selk {

namespace {

constexpr uint32_t kRegQpDoorbell = 0x3E3000;
constexpr uint32_t kRegCqDoorbell = 0x3C4200;
constexpr uint32_t kSlotBytes = 32;
constexpr uint32_t kInlineHead = 16;

constexpr uint8_t kOpRdmaWrite = 0x00;
constexpr uint8_t kOpRdmaRead = 0x01;
constexpr uint8_t kOpSend = 0x03;
constexpr uint8_t kOpSendLast = 0x06;  // 0x03-0x06: the send kinds
constexpr uint8_t kOpFastRegister = 0x09;
constexpr uint8_t kOpLocalInvalidate = 0x0A;
constexpr uint8_t kOpRdmaReadInvalidate = 0x0B;
constexpr uint8_t kOpNop = 0x0C;

uint64_t bits(uint64_t w, uint32_t hi, uint32_t lo) {
    return (w >> lo) & ((hi - lo >= 63) ? ~0ull : ((1ull << (hi - lo + 1)) - 1));
}

// Context fields the data path reads.
uint64_t sqBase(const PeQp& qp) { return qp.context[1]; }
uint64_t rqBase(const PeQp& qp) { return qp.context[2]; }
uint32_t sqSlots(const PeQp& qp) { return 4u << bits(qp.context[3], 15, 12); }
uint32_t rqWqeBytes(const PeQp& qp) { return kSlotBytes << bits(qp.context[0], 9, 8); }
uint32_t rqEntries(const PeQp& qp) { return (4u << bits(qp.context[3], 11, 8)) * kSlotBytes / rqWqeBytes(qp); }
uint16_t localPort(const PeQp& qp) { return (uint16_t)bits(qp.context[3], 47, 32); }
uint16_t remotePort(const PeQp& qp) { return (uint16_t)bits(qp.context[3], 63, 48); }
uint16_t pdOf(const PeQp& qp) { return (uint16_t)bits(qp.context[7], 62, 48); }
uint32_t sendCq(const PeQp& qp) { return (uint32_t)bits(qp.context[17], 16, 0); }
uint32_t receiveCq(const PeQp& qp) { return (uint32_t)bits(qp.context[17], 48, 32); }

// Fragments of a WQE: count from header bits 40:38; fragment i at words 0-1 or 2(i+1).
uint32_t fragCount(uint64_t header) {
    const uint32_t field = (uint32_t)bits(header, 40, 38);
    return field == 0 ? 1 : field + 1;
}
uint32_t fragWord(uint32_t i) { return i == 0 ? 0 : 2 * (i + 1); }

bool isInline(uint64_t header) { return bits(header, 57, 57) != 0; }

// 32-byte slots a WQE takes.
uint32_t wqeSlots(uint64_t header) {
    if (isInline(header)) {
        const uint32_t len = (uint32_t)bits(header, 54, 48);
        return len <= kInlineHead ? 1 : (len - kInlineHead + 31) / 32 + 1;
    }
    return fragCount(header) / 2 + 1;
}

}  // namespace

PeDataPath::PeDataPath(PeObjects& objects, Bytes read, ConstBytes write, CqeWriter cqe,
                       std::function<bool(const char*)> consume)
    : objects_(objects),
      read_(std::move(read)),
      write_(std::move(write)),
      cqe_(std::move(cqe)),
      consume_(std::move(consume)) {}

bool PeDataPath::write(uint32_t offset, uint32_t value) {
    if (offset == kRegQpDoorbell) {
        ++counts_.doorbells;
        ring(value);
        return true;
    }
    if (offset == kRegCqDoorbell) {
        ++counts_.cqArms;
        return true;
    }
    return false;
}

void PeDataPath::ring(uint32_t qpId) {
    PeQp* qp = objects_.qp(qpId);
    if (qp == nullptr || sqBase(*qp) == 0) {
        return;
    }
    const uint32_t size = sqSlots(*qp);
    // At most one pass of the ring per doorbell.
    for (uint32_t taken = 0; taken < size; ++taken) {
        const uint32_t slot = qp->sqNext % size;
        std::array<uint64_t, 16> w = {};
        if (!read_(sqBase(*qp) + (uint64_t)slot * kSlotBytes, w.data(), kSlotBytes) ||
            bits(w[3], 63, 63) != qp->sqPolarity) {
            break;
        }
        const uint32_t slots = wqeSlots(w[3]);
        if (slot + slots > size ||
            (slots > 1 && !read_(sqBase(*qp) + (uint64_t)slot * kSlotBytes, w.data(), slots * kSlotBytes))) {
            break;  // a WQE running past the ring's end is never taken
        }
        ++counts_.wqes;
        execute(qpId, *qp, slot, w, slots);
        qp->sqNext = (slot + slots) % size;
        if (qp->sqNext == 0) {
            qp->sqPolarity ^= 1;
        }
    }
    const uint64_t position = qp->sqNext;
    write_(qp->shadowAddress, &position, 8);
}

bool PeDataPath::resolve(uint32_t stag, uint64_t address, uint64_t length, uint16_t pd, Segment* out) {
    PeStag* s = objects_.stag(stag >> 8);
    if (s == nullptr || s->window || !s->registered || s->pble || s->key != (stag & 0xFF) || s->pdId != pd ||
        address < s->va || length > s->length || address - s->va > s->length - length) {
        return false;
    }
    out->physical = s->address + (address - s->va);
    out->length = (uint32_t)length;
    return true;
}

bool PeDataPath::gather(const std::array<uint64_t, 16>& w, uint32_t frags, uint16_t pd, std::vector<uint8_t>* data,
                        uint16_t* minor) {
    for (uint32_t i = 0; i < frags; ++i) {
        const uint32_t word = fragWord(i);
        const uint32_t len = (uint32_t)w[word + 1];
        if (len == 0) {
            continue;
        }
        Segment seg;
        if (data->size() + len > kPeDataMaxMessage) {
            *minor = kPeDataTooLong;
            return false;
        }
        if (!resolve((uint32_t)(w[word + 1] >> 32), w[word], len, pd, &seg)) {
            *minor = kPeDataBadStag;
            return false;
        }
        const size_t at = data->size();
        data->resize(at + len);
        if (!read_(seg.physical, data->data() + at, len)) {
            *minor = kPeDataBadStag;
            return false;
        }
    }
    return true;
}

uint32_t PeDataPath::peerOf(uint32_t qpId, const PeQp& qp) const {
    for (const auto& [id, other] : objects_.qps()) {
        if (id != qpId && localPort(other) == remotePort(qp)) {
            return id;
        }
    }
    return 0;
}

bool PeDataPath::scatterReceive(uint32_t peerId, PeQp& peer, const std::vector<uint8_t>& data, uint32_t* wqeIndex,
                                uint16_t* minor) {
    const uint32_t entries = rqEntries(peer);
    const uint32_t bytes = rqWqeBytes(peer);
    if (rqBase(peer) == 0 || entries == 0) {
        *minor = kPeDataNoReceive;
        return false;
    }
    const uint32_t slot = peer.rqNext % entries;
    std::array<uint64_t, 16> w = {};
    if (!read_(rqBase(peer) + (uint64_t)slot * bytes, w.data(), bytes) || bits(w[3], 63, 63) != peer.rqPolarity) {
        *minor = kPeDataNoReceive;
        return false;
    }
    // The receive is consumed whatever becomes of the placement.
    peer.rqNext = (slot + 1) % entries;
    if (peer.rqNext == 0) {
        peer.rqPolarity ^= 1;
    }
    *wqeIndex = slot * (bytes / kSlotBytes);
    const uint32_t frags = std::min<uint32_t>(fragCount(w[3]), (bytes / kSlotBytes) * 2 - 1);
    size_t placed = 0;
    for (uint32_t i = 0; i < frags && placed < data.size(); ++i) {
        const uint32_t word = fragWord(i);
        const uint32_t len = (uint32_t)std::min<uint64_t>((uint32_t)w[word + 1], data.size() - placed);
        Segment seg;
        if (len == 0) {
            continue;
        }
        if (!resolve((uint32_t)(w[word + 1] >> 32), w[word], len, pdOf(peer), &seg) ||
            !write_(seg.physical, data.data() + placed, len)) {
            *minor = kPeDataBadStag;
            return false;
        }
        placed += len;
    }
    if (placed < data.size()) {
        *minor = kPeDataTooLong;
        return false;
    }
    counts_.bytesPlaced += placed;
    (void)peerId;
    return true;
}

void PeDataPath::complete(const PeQp& qp, uint32_t qpId, bool send, uint8_t opcode, uint32_t wqeIndex, uint32_t bytes,
                          uint16_t minor) {
    if (consume_("pe_cqe_drop")) {
        return;
    }
    const bool error = minor != 0;
    const std::array<uint64_t, 4> cqe = {bytes, qp.context[21], (uint64_t)(qpId & 0x3FFFF) << 32,
                                         (uint64_t)minor | (uint64_t)(error ? kPeMajorError : 0) << 16 |
                                             (uint64_t)(wqeIndex & 0x3FFF) << 32 | (uint64_t)(error ? 1 : 0) << 55 |
                                             (uint64_t)(send ? opcode & 0x3F : 0) << 56 |
                                             (uint64_t)(send ? 1 : 0) << 62};
    if (!cqe_(send ? sendCq(qp) : receiveCq(qp), cqe)) {
        ++counts_.cqOverflows;
        return;
    }
    ++counts_.completions;
    counts_.errors += error ? 1 : 0;
}

void PeDataPath::execute(uint32_t qpId, PeQp& qp, uint32_t slot, const std::array<uint64_t, 16>& w, uint32_t slots) {
    const uint64_t header = w[3];
    const uint8_t opcode = (uint8_t)bits(header, 37, 32);
    const bool signaled = bits(header, 62, 62) != 0;
    uint16_t minor = 0;
    uint32_t bytes = 0;
    const uint16_t pd = pdOf(qp);
    std::vector<uint8_t> data;
    const auto payload = [&]() {
        if (isInline(header)) {
            const uint32_t len = (uint32_t)bits(header, 54, 48);
            const uint8_t* raw = reinterpret_cast<const uint8_t*>(w.data());
            data.assign(raw, raw + std::min(len, kInlineHead));
            if (len > kInlineHead && kSlotBytes + (len - kInlineHead) <= slots * kSlotBytes) {
                data.insert(data.end(), raw + kSlotBytes, raw + kSlotBytes + (len - kInlineHead));
            }
            return true;
        }
        return gather(w, fragCount(header), pd, &data, &minor);
    };
    const auto corrupt = [&]() {
        if (!data.empty() && consume_("pe_data_corrupt")) {
            data[0] = (uint8_t)~data[0];
        }
    };
    if (opcode >= kOpSend && opcode <= kOpSendLast) {
        const uint32_t peerId = peerOf(qpId, qp);
        PeQp* peer = peerId != 0 ? objects_.qp(peerId) : nullptr;
        uint32_t receiveIndex = 0;
        if (peer == nullptr) {
            minor = kPeDataNoPeer;
        } else if (payload()) {
            corrupt();
            if (scatterReceive(peerId, *peer, data, &receiveIndex, &minor)) {
                bytes = (uint32_t)data.size();
                complete(*peer, peerId, false, 0, receiveIndex, bytes, 0);
            } else if (minor != kPeDataNoReceive) {
                complete(*peer, peerId, false, 0, receiveIndex, 0, minor);
            }
        }
    } else if (opcode == kOpRdmaWrite || opcode == kOpRdmaRead || opcode == kOpRdmaReadInvalidate) {
        const uint32_t peerId = peerOf(qpId, qp);
        PeQp* peer = peerId != 0 ? objects_.qp(peerId) : nullptr;
        const uint32_t remoteStag = (uint32_t)bits(header, 31, 0);
        Segment remote;
        if (peer == nullptr) {
            minor = kPeDataNoPeer;
        } else if (opcode == kOpRdmaWrite) {
            if (payload()) {
                corrupt();
                if (data.empty()) {
                    bytes = 0;
                } else if (!resolve(remoteStag, w[2], data.size(), pdOf(*peer), &remote) ||
                           !write_(remote.physical, data.data(), data.size())) {
                    minor = kPeDataBadStag;
                } else {
                    bytes = (uint32_t)data.size();
                    counts_.bytesPlaced += bytes;
                }
            }
        } else {
            const uint32_t len = (uint32_t)w[1];
            Segment local;
            data.resize(len);
            if (len > kPeDataMaxMessage) {
                minor = kPeDataTooLong;
            } else if (!resolve(remoteStag, w[2], len, pdOf(*peer), &remote) ||
                       !resolve((uint32_t)(w[1] >> 32), w[0], len, pd, &local) ||
                       !read_(remote.physical, data.data(), len)) {
                minor = kPeDataBadStag;
            } else {
                corrupt();
                if (!write_(local.physical, data.data(), len)) {
                    minor = kPeDataBadStag;
                } else {
                    bytes = len;
                    counts_.bytesPlaced += len;
                }
            }
        }
    } else if (opcode == kOpFastRegister) {
        PeStag* s = objects_.stag((uint32_t)bits(header, 31, 8));
        if (s == nullptr || s->window || s->registered || s->pdId != pd || bits(header, 53, 53) != 0 || w[0] == 0) {
            minor = kPeDataBadStag;
        } else {
            s->registered = true;
            s->key = (uint8_t)bits(header, 7, 0);
            s->access = (uint8_t)bits(header, 52, 48);
            s->address = w[0];
            s->va = w[1];
            s->length = w[2];
            s->pble = false;
        }
    } else if (opcode == kOpLocalInvalidate) {
        const uint32_t stag = (uint32_t)(w[1] >> 32);
        PeStag* s = objects_.stag(stag >> 8);
        if (s == nullptr || !s->registered || s->key != (stag & 0xFF) || s->pdId != pd) {
            minor = kPeDataBadStag;
        } else {
            s->registered = false;
        }
    } else if (opcode != kOpNop) {
        minor = kPeDataUnsupported;
    }
    if (signaled || minor != 0) {
        complete(qp, qpId, true, opcode, slot, bytes, minor);
    }
}

}  // namespace hostsim::selk
