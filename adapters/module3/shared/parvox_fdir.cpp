// The flow director's table set-up, field masks, hashes and table commands (parvox_fdir.h).
#include "parvox_fdir.h"

#include <cstring>

#include "parvox_mac.h"
#include "parvox_osdep.h"

namespace {

constexpr uint32_t FDIRFREE = 0x0EE38;
constexpr uint32_t FDIRDIP4M = 0x0EE3C;
constexpr uint32_t FDIRSIP4M = 0x0EE40;
constexpr uint32_t FDIRTCPM = 0x0EE44;
constexpr uint32_t FDIRUDPM = 0x0EE48;
constexpr uint32_t FDIRBUCKETKEY = 0x0EE68;
constexpr uint32_t FDIRSIGKEY = 0x0EE6C;
constexpr uint32_t FDIRMASK = 0x0EE70;
constexpr uint32_t FDIRIP6M = 0x0EE74;
constexpr uint32_t FDIRSCTPM = 0x0EE78;
constexpr uint32_t FDIRIPSA = 0x0EE0C;
constexpr uint32_t FDIRIPSA_HIGH = 0x0EE10;
constexpr uint32_t FDIRIPDA = 0x0EE14;
// The statistics, read in this order to clear them.
constexpr uint32_t kStatistics[] = {0x0EE50, 0x0EE54, 0x0EE58, 0x0EE5C, 0x0EE4C};

constexpr uint32_t kCtrlInitDone = 1u << 3;
constexpr uint32_t kCtrlDropQueueShift = 8;
constexpr uint32_t kCtrlDropQueueBits = 0xFFu << kCtrlDropQueueShift;
constexpr uint32_t kCtrlDropWithQueue = 1u << 15;
constexpr uint32_t kCmdBusyMask = 0x3;
constexpr uint32_t kCmdValid = 1u << 2;
constexpr uint32_t kCmdClearTable = 1u << 8;
constexpr uint32_t kCmdQuery = 3;
constexpr uint32_t kCmdAdd = 0x8809;
constexpr uint32_t kCmdFlowTypeShift = 5;
constexpr uint32_t kCmdDrop = 1u << 9;
constexpr uint32_t kCmdQueueShift = 16;
constexpr uint32_t kCmdTunnel = 1u << 23;
constexpr uint32_t kCmdPoolShift = 24;
constexpr uint32_t kCmdPolls = 10;
constexpr uint32_t kCmdPollUs = 10;
constexpr uint32_t kInitPolls = 10;
constexpr uint32_t kInitPollMs = 1;
constexpr uint32_t kHeadroomKb = 32;

// Field mask bits.
constexpr uint32_t kMaskVlanId = 1u << 0;
constexpr uint32_t kMaskVlanPriority = 1u << 1;
constexpr uint32_t kMaskPool = 1u << 2;
constexpr uint32_t kMaskL4 = 1u << 3;
constexpr uint32_t kMaskFlex = 1u << 4;
constexpr uint32_t kMaskBase = 1u << 5;
constexpr uint32_t kMaskCloud = 1u << 6;
constexpr uint8_t kPoolMaskAll = 0x7F;
constexpr uint16_t kVlanIgnoredBit = 0x1000;
constexpr uint32_t kBucketMask = 0x1FFF;
constexpr uint32_t kSignatureHashMask = 0x7FFF0000;
constexpr uint32_t kSignatureBucketMask = 0x7FFF;

uint32_t _swap32(uint32_t v) { return __builtin_bswap32(v); }
uint16_t _swap16(uint16_t v) { return (uint16_t)(v >> 8 | v << 8); }

// The generations whose control register carries the drop-queue bit and an SCTP port mask.
bool _later_block(const parvox_hw* hw) {
    switch (hw->mac.type) {
    case PARVOX_MAC_TQE:
    case PARVOX_MAC_TQF_X:
    case PARVOX_MAC_TQF_A:
    case PARVOX_MAC_TQK:
    case PARVOX_MAC_VQH: return true;
    default: return false;
    }
}

void _toggle_clear_table(parvox_hw* hw) {
    const uint32_t cmd = parvox_read_reg(hw, PARVOX_FDIRCMD);
    parvox_write_reg(hw, PARVOX_FDIRCMD, cmd | kCmdClearTable);
    parvox_write_flush(hw);
    parvox_write_reg(hw, PARVOX_FDIRCMD, cmd & ~kCmdClearTable);
    parvox_write_flush(hw);
}

bool _init_done(parvox_hw* hw) {
    for (uint32_t i = 0; i < kInitPolls; ++i) {
        if ((parvox_read_reg(hw, PARVOX_FDIRCTRL) & kCtrlInitDone) != 0) {
            return true;
        }
        parvox_delay_ms(kInitPollMs);
    }
    return false;
}

// Folds the input word into the common word's two halves (step 2 of both hashes).
void _mix(uint32_t input, uint32_t common, uint32_t* hi, uint32_t* lo) {
    const uint32_t f = _swap32(input);
    *hi = _swap32(common);
    *lo = *hi >> 16 | *hi << 16;
    *hi ^= f ^ (f >> 16);
    *lo ^= f ^ (f << 16);
}

uint16_t _reverse16(uint16_t v) {
    uint16_t r = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        r = (uint16_t)(r << 1 | ((v >> i) & 1u));
    }
    return r;
}

int _mask_error(const char* what) {
    parvox_debug(what, __func__);
    return PARVOX_ERR_CONFIG;
}

}  // namespace

void parvox_fdir_words(const parvox_fdir_filter_input* input, uint32_t* words) { memcpy(words, input, sizeof(*input)); }

int parvox_fdir_check_cmd_complete_tqb(parvox_hw* hw, uint32_t* last) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < kCmdPolls; ++i) {
        value = parvox_read_reg(hw, PARVOX_FDIRCMD);
        if ((value & kCmdBusyMask) == 0) {
            if (last != nullptr) {
                *last = value;
            }
            return PARVOX_SUCCESS;
        }
        parvox_delay_us(kCmdPollUs);
    }
    if (last != nullptr) {
        *last = value;
    }
    return PARVOX_ERR_FDIR_CMD_INCOMPLETE;
}

int parvox_reinit_fdir_tables_tqb(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    const uint32_t control = parvox_read_reg(hw, PARVOX_FDIRCTRL);
    const int status = parvox_fdir_check_cmd_complete_tqb(hw, nullptr);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Flow Director previous command did not complete, aborting table re-initialization.\n",
                     __func__);
        return status;
    }
    parvox_write_reg(hw, FDIRFREE, 0);
    parvox_write_flush(hw);
    _toggle_clear_table(hw);
    parvox_write_reg(hw, PARVOX_FDIRHASH, 0);
    parvox_write_flush(hw);
    parvox_write_reg(hw, PARVOX_FDIRCTRL, control & ~kCtrlInitDone);
    parvox_write_flush(hw);
    if (!_init_done(hw)) {
        parvox_debug("%s: Flow Director Signature poll time exceeded!\n", __func__);
        return PARVOX_ERR_FDIR_REINIT_FAILED;
    }
    for (uint32_t reg : kStatistics) {
        (void)parvox_read_reg(hw, reg);
    }
    return PARVOX_SUCCESS;
}

void parvox_fdir_enable_tqb(parvox_hw* hw, uint32_t control) {
    parvox_trace_entry(__func__);
    parvox_write_reg(hw, FDIRBUCKETKEY, PARVOX_FDIR_BUCKET_KEY);
    parvox_write_reg(hw, FDIRSIGKEY, PARVOX_FDIR_SIGNATURE_KEY);
    parvox_write_reg(hw, PARVOX_FDIRCTRL, control);
    parvox_write_flush(hw);
    if (!_init_done(hw)) {
        parvox_debug("%s: Flow Director poll time exceeded!\n", __func__);
    }
}

int parvox_init_fdir_signature_tqb(parvox_hw* hw, uint32_t allocation) {
    parvox_trace_entry(__func__);
    parvox_setup_rx_packet_buffers(hw, 0, kHeadroomKb << allocation, 0);
    parvox_write_reg(hw, FDIRMASK, kMaskVlanId | kMaskVlanPriority | kMaskPool);
    parvox_fdir_enable_tqb(hw, allocation | PARVOX_FDIRCTRL_SIGNATURE);
    return PARVOX_SUCCESS;
}

int parvox_init_fdir_perfect_tqb(parvox_hw* hw, uint32_t allocation, bool cloud) {
    parvox_trace_entry(__func__);
    parvox_setup_rx_packet_buffers(hw, 0, kHeadroomKb << allocation, 0);
    parvox_fdir_enable_tqb(hw, allocation | (cloud ? PARVOX_FDIRCTRL_PERFECT_CLOUD : PARVOX_FDIRCTRL_PERFECT));
    return PARVOX_SUCCESS;
}

void parvox_set_fdir_drop_queue_tqb(parvox_hw* hw, uint8_t queue) {
    parvox_trace_entry(__func__);
    uint32_t control = parvox_read_reg(hw, PARVOX_FDIRCTRL) & ~(kCtrlInitDone | kCtrlDropQueueBits);
    control |= (uint32_t)queue << kCtrlDropQueueShift;
    if (_later_block(hw)) {
        control |= kCtrlDropWithQueue;
    }
    _toggle_clear_table(hw);
    parvox_fdir_enable_tqb(hw, control);
}

uint32_t parvox_compute_fdir_signature_hash_tqb(uint32_t input, uint32_t common) {
    uint32_t hi = 0;
    uint32_t lo = 0;
    _mix(input, common, &hi, &lo);
    uint32_t bucket = 0;
    uint32_t sig = 0;
    for (uint32_t n = 0; n < 16; ++n) {
        if ((PARVOX_FDIR_BUCKET_KEY >> n & 1u) != 0) {
            bucket ^= lo >> n;
        }
        if ((PARVOX_FDIR_SIGNATURE_KEY >> n & 1u) != 0) {
            sig ^= lo << (16 - n);
        }
        if ((PARVOX_FDIR_BUCKET_KEY >> (n + 16) & 1u) != 0) {
            bucket ^= hi >> n;
        }
        if ((PARVOX_FDIR_SIGNATURE_KEY >> (n + 16) & 1u) != 0) {
            sig ^= hi << (16 - n);
        }
    }
    return (sig & kSignatureHashMask) | (bucket & kSignatureBucketMask);
}

void parvox_fdir_add_signature_filter_tqb(parvox_hw* hw, uint32_t input, uint32_t common, uint8_t queue) {
    parvox_trace_entry(__func__);
    const uint8_t flow = (uint8_t)(input >> 8);
    switch (flow & 0xF) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 7: break;
    default: parvox_debug("%s:  Error on flow type input\n", __func__); return;
    }
    const uint32_t hash = parvox_compute_fdir_signature_hash_tqb(input & 0xFF00u, common);
    parvox_write_reg(hw, PARVOX_FDIRHASH, hash);
    uint32_t command = kCmdAdd | (uint32_t)(flow & 0x7) << kCmdFlowTypeShift | (uint32_t)queue << kCmdQueueShift;
    if ((flow & PARVOX_FDIR_FLOW_TUNNEL) != 0) {
        command |= kCmdTunnel;
    }
    parvox_write_reg(hw, PARVOX_FDIRCMD, command);
    parvox_debug("%s: Tx Queue=%x hash=%x\n", __func__, queue, hash);
}

void parvox_compute_fdir_perfect_hash_tqb(parvox_fdir_filter_input* input, const parvox_fdir_filter_input* mask) {
    uint32_t w[PARVOX_FDIR_INPUT_WORDS];
    uint32_t m[PARVOX_FDIR_INPUT_WORDS];
    parvox_fdir_words(input, w);
    parvox_fdir_words(mask, m);
    uint32_t common = 0;
    for (uint32_t i = 0; i < PARVOX_FDIR_INPUT_WORDS; ++i) {
        w[i] &= m[i];
        common ^= i != 0 ? w[i] : 0;
    }
    memcpy(input, w, sizeof(*input));
    uint32_t hi = 0;
    uint32_t lo = 0;
    _mix(w[0], common, &hi, &lo);
    uint32_t bucket = 0;
    for (uint32_t n = 0; n < 16; ++n) {
        if ((PARVOX_FDIR_BUCKET_KEY >> n & 1u) != 0) {
            bucket ^= lo >> n;
        }
        if ((PARVOX_FDIR_BUCKET_KEY >> (n + 16) & 1u) != 0) {
            bucket ^= hi >> n;
        }
    }
    input->bkt_hash = (uint16_t)(bucket & kBucketMask);
}

uint32_t parvox_fdir_port_mask_reverse_tqb(const parvox_fdir_filter_input* mask) {
    const uint16_t source = _reverse16(_swap16(mask->src_port));
    const uint16_t destination = _reverse16(_swap16(mask->dst_port));
    return (uint32_t)source | (uint32_t)destination << 16;
}

int parvox_fdir_set_input_mask_tqb(parvox_hw* hw, const parvox_fdir_filter_input* mask, bool cloud) {
    parvox_trace_entry(__func__);
    if (mask->bkt_hash != 0) {
        parvox_debug("%s:  bucket hash should always be 0 in mask\n", __func__);
    }
    const uint8_t pool = mask->vm_pool & kPoolMaskAll;
    if (pool != 0 && pool != kPoolMaskAll) {
        return _mask_error("%s:  Error on vm pool mask\n");
    }
    uint32_t m = kMaskBase | (pool == 0 ? kMaskPool : 0);
    switch (mask->flow_type & 0x3) {
    case 3: break;
    case 0:
        if (mask->src_port != 0 || mask->dst_port != 0) {
            return _mask_error("%s:  Error on src/dst port mask\n");
        }
        m |= kMaskL4;
        break;
    default: return _mask_error("%s:  Error on flow type mask\n");
    }
    switch (_swap16(mask->vlan_id) & ~kVlanIgnoredBit) {
    case 0: m |= kMaskVlanId | kMaskVlanPriority; break;
    case 0x0FFF: m |= kMaskVlanPriority; break;
    case 0xE000: m |= kMaskVlanId; break;
    case 0xEFFF: break;
    default: return _mask_error("%s:  Error on VLAN mask\n");
    }
    switch (mask->flex_bytes) {
    case 0: m |= kMaskFlex; break;
    case 0xFFFF: break;
    default: return _mask_error("%s:  Error on flexible byte mask\n");
    }
    if (cloud) {
        if (mask->inner_mac[0] != 0 && mask->inner_mac[0] != 0xFF) {
            return _mask_error("%s:  Error on inner_mac byte mask\n");
        }
        uint32_t v = mask->inner_mac[0] == 0xFF ? 0x040F : 0x07FF;
        switch (mask->tni_vni) {
        case 0xFFFFFFFF: break;
        case 0x00FFFFFF: v |= 1u << 12; break;
        case 0: v |= 0xFu << 12; break;
        default: return _mask_error("%s:  Error on TNI/VNI byte mask\n");
        }
        if (mask->tunnel_type != 0 && mask->tunnel_type != 0xFFFF) {
            return _mask_error("%s:  Error on tunnel type byte mask\n");
        }
        if (mask->tunnel_type == 0) {
            v |= 1u << 11;
        }
        parvox_write_reg(hw, FDIRIP6M, 0xFFFF0000u | v);
        for (uint32_t reg : {FDIRTCPM, FDIRUDPM, FDIRDIP4M, FDIRSIP4M}) {
            parvox_write_reg(hw, reg, 0xFFFFFFFF);
        }
        if (_later_block(hw)) {
            parvox_write_reg(hw, FDIRSCTPM, 0xFFFFFFFF);
        }
        parvox_write_reg(hw, FDIRMASK, m | kMaskCloud);
        return PARVOX_SUCCESS;
    }
    parvox_write_reg(hw, FDIRMASK, m);
    const uint32_t ports = ~parvox_fdir_port_mask_reverse_tqb(mask);
    parvox_write_reg(hw, FDIRTCPM, ports);
    parvox_write_reg(hw, FDIRUDPM, ports);
    if (_later_block(hw)) {
        parvox_write_reg(hw, FDIRSCTPM, ports);
    }
    parvox_write_reg(hw, FDIRSIP4M, ~mask->src_ip[0]);
    parvox_write_reg(hw, FDIRDIP4M, ~mask->dst_ip[0]);
    uint16_t sourceHead = 0;
    memcpy(&sourceHead, mask->src_ip, sizeof(sourceHead));
    parvox_write_reg(hw, FDIRIP6M, ~((uint32_t)sourceHead | mask->dst_ip[0] << 16));
    return PARVOX_SUCCESS;
}

int parvox_fdir_write_perfect_filter_tqb(parvox_hw* hw, const parvox_fdir_filter_input* input, uint16_t soft_id,
                                         uint8_t queue, bool cloud) {
    parvox_trace_entry(__func__);
    if (!cloud) {
        parvox_write_reg(hw, PARVOX_FDIRSIPV4, input->src_ip[0]);
        parvox_write_reg(hw, PARVOX_FDIRDIPV4, input->dst_ip[0]);
        parvox_write_reg(hw, PARVOX_FDIRPORT,
                         (uint32_t)_swap16(input->src_port) | (uint32_t)_swap16(input->dst_port) << 16);
    }
    parvox_write_reg(hw, PARVOX_FDIRVLAN, (uint32_t)_swap16(input->vlan_id) | (uint32_t)input->flex_bytes << 16);
    if (cloud) {
        uint32_t low = 0;
        uint16_t high = 0;
        memcpy(&low, input->inner_mac, 4);
        memcpy(&high, input->inner_mac + 4, 2);
        parvox_write_reg(hw, FDIRIPSA, low);
        parvox_write_reg(hw, FDIRIPSA_HIGH, high | (input->tunnel_type != 0 ? 1u << 31 : 0));
        parvox_write_reg(hw, FDIRIPDA, input->tni_vni);
    }
    parvox_write_reg(hw, PARVOX_FDIRHASH, (uint32_t)soft_id << 16 | input->bkt_hash);
    parvox_write_flush(hw);
    uint32_t command = kCmdAdd | (uint32_t)(input->flow_type & 0x7) << kCmdFlowTypeShift |
                       (uint32_t)queue << kCmdQueueShift | (uint32_t)input->vm_pool << kCmdPoolShift;
    if ((input->flow_type & PARVOX_FDIR_FLOW_TUNNEL) != 0) {
        command |= kCmdTunnel;
    }
    if (queue == PARVOX_FDIR_DROP_QUEUE) {
        command |= kCmdDrop;
    }
    parvox_write_reg(hw, PARVOX_FDIRCMD, command);
    if (parvox_fdir_check_cmd_complete_tqb(hw, nullptr) != PARVOX_SUCCESS) {
        parvox_debug("%s: Flow Director command did not complete!\n", __func__);
        return PARVOX_ERR_FDIR_CMD_INCOMPLETE;
    }
    return PARVOX_SUCCESS;
}

int parvox_fdir_erase_perfect_filter_tqb(parvox_hw* hw, const parvox_fdir_filter_input* input, uint16_t soft_id) {
    const uint32_t hash = (uint32_t)soft_id << 16 | input->bkt_hash;
    parvox_write_reg(hw, PARVOX_FDIRHASH, hash);
    parvox_write_flush(hw);
    parvox_write_reg(hw, PARVOX_FDIRCMD, kCmdQuery);
    uint32_t last = 0;
    if (parvox_fdir_check_cmd_complete_tqb(hw, &last) != PARVOX_SUCCESS) {
        parvox_debug("%s: Flow Director command did not complete!\n", __func__);
        return PARVOX_ERR_FDIR_CMD_INCOMPLETE;
    }
    if ((last & kCmdValid) != 0) {
        parvox_write_reg(hw, PARVOX_FDIRHASH, hash);
        parvox_write_flush(hw);
        parvox_write_reg(hw, PARVOX_FDIRCMD, PARVOX_FDIRCMD_REMOVE);
    }
    return PARVOX_SUCCESS;
}

int parvox_fdir_add_perfect_filter_tqb(parvox_hw* hw, parvox_fdir_filter_input* input, parvox_fdir_filter_input* mask,
                                       uint16_t soft_id, uint8_t queue, bool cloud) {
    parvox_trace_entry(__func__);
    bool portsMustBeZero = false;
    switch (input->flow_type) {
    case 0:
    case 4:
    case 16:
    case 20:
        mask->flow_type = PARVOX_FDIR_FLOW_IPV6;
        portsMustBeZero = true;
        break;
    case 3:
    case 7:
    case 19:
    case 23:
        mask->flow_type = 0x7;
        portsMustBeZero = true;
        break;
    case 1:
    case 2:
    case 5:
    case 6:
    case 17:
    case 18:
    case 21:
    case 22: mask->flow_type = 0x7; break;
    default: parvox_debug("%s:  Error on flow type input\n", __func__); return PARVOX_ERR_CONFIG;
    }
    if (portsMustBeZero && (input->src_port != 0 || input->dst_port != 0)) {
        parvox_debug("%s:  Error on src/dst port\n", __func__);
        return PARVOX_ERR_CONFIG;
    }
    const int status = parvox_fdir_set_input_mask_tqb(hw, mask, cloud);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // The hash masks the input in place; the command word takes the caller's flow type, whose
    // tunnel bit the mask does not keep.
    const uint8_t flowType = input->flow_type;
    parvox_compute_fdir_perfect_hash_tqb(input, mask);
    input->flow_type = flowType;
    return parvox_fdir_write_perfect_filter_tqb(hw, input, soft_id, queue, cloud);
}
