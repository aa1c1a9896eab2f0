// Rate limits on the 100-gigabit transmit scheduler tree (vexa_sched_rl.h).
#include "vexa_sched_rl.h"

#include <cstring>

#include "vexa_controlq.h"
#include "vexa_osdep.h"
#include "vexa_sched_bw.h"

namespace {

// Turns a bandwidth into a firmware rate-limit profile and attaches it to a scheduler node by
// writing the profile's id into the node's element. Profiles are kept in one list per layer and
// shared by nodes with the same kind and bandwidth; a reference count decides when one is removed.
// The queue, class and port entry points take the scheduler lock, find their node, set the limit
// and record it only on success, so that it can be replayed. The functions below them take no
// lock.
constexpr uint64_t kSchedTrace = 0x4000;
// Two bytes per kind: with kinds 1, 2 and 3 the counts lie at offsets 12, 14 and 16 of the layer's
// record.
constexpr uint32_t kLayerProfilesAt = 12;  // CIR, EIR and shared profile counts of a layer
constexpr uint32_t kBurstKilobytes = 131072;
// Marks a burst counted in kilobytes. Counts of 64 bytes stay below 131072 / 64 = 2048 = 0x800, so
// they never set this bit.
constexpr uint16_t kBurstKilobyteForm = 0x800;
// Multipliers are compared scaled by 10000, so passing this bound means at least 1290000, a
// written multiplier of 129 or more.
constexpr uint64_t kMinMultiplier = 1289999;
constexpr uint16_t kWakeWholeForm = 0x8000;
// Profile bytes.
constexpr uint32_t kProfLevel = 0;
constexpr uint32_t kProfType = 1;
constexpr uint32_t kProfId = 2;
constexpr uint32_t kProfBurst = 4;
constexpr uint32_t kProfMultiplier = 6;
constexpr uint32_t kProfWake = 8;
constexpr uint32_t kProfEncode = 10;

// The element bytes of a kind: the profile id and its valid-section bit.
uint32_t _vexa_rl_id_at(uint8_t kind) {
    return kind == VEXA_RL_CIR   ? VEXA_SCHED_ELEM_CIR_ID
           : kind == VEXA_RL_EIR ? VEXA_SCHED_ELEM_EIR_ID
                                 : VEXA_SCHED_ELEM_SRL_ID;
}
uint8_t _vexa_rl_valid(uint8_t kind) {
    return kind == VEXA_RL_CIR   ? VEXA_SCHED_VALID_CIR
           : kind == VEXA_RL_EIR ? VEXA_SCHED_VALID_EIR
                                 : VEXA_SCHED_VALID_SHARED;
}

}  // namespace

// The firmware gets a copy, and the node's stored element changes only once the command reports
// one element done. After a failure the tree still holds the old settings, and callers can build
// their next change from `node->elem`.
int vexa_sched_update_elem(vexa_hw* hw, vexa_sched_node* node, const uint8_t* elem) {
    uint8_t buf[VEXA_SCHED_ELEM_SIZE];
    memcpy(buf, elem, sizeof(buf));
    uint16_t done = 0;
    const int status = vexa_aq_sched_elems(hw, VEXA_AQC_CFG_SCHED_ELEMS, 1, buf, sizeof(buf), &done);
    if (status != VEXA_SUCCESS || done != 1) {
        vexa_trace_masked(hw, kSchedTrace, "Config sched elem error\n");
        return VEXA_ERR_CFG;
    }
    memcpy(node->elem, elem, VEXA_SCHED_ELEM_SIZE);
    return VEXA_SUCCESS;
}

namespace {

// Success needs both a good status and one profile processed. `prof` is also the answer buffer:
// after an add, the caller reads the profile id from it.
int _vexa_rl_profile_cmd(vexa_hw* hw, uint16_t opcode, uint8_t* prof) {
    uint16_t done = 0;
    const int status = vexa_aq_sched_elems(hw, opcode, 1, prof, VEXA_RL_PROFILE_SIZE, &done);
    return status == VEXA_SUCCESS && done == 1 ? VEXA_SUCCESS : VEXA_ERR_CFG;
}

// Refuses while a node still uses the profile. The firmware's copy goes first; if that fails, the
// entry stays on its list and can be tried again by a later sweep.
int _vexa_rl_remove_profile(vexa_hw* hw, vexa_rl_profile* p) {
    if (p->ref_cnt != 0) {
        return VEXA_ERR_IN_USE;
    }
    if (_vexa_rl_profile_cmd(hw, VEXA_AQC_REMOVE_RL_PROFILES, p->prof) != VEXA_SUCCESS) {
        return VEXA_ERR_CFG;
    }
    vexa_list_unlink(&p->link);
    vexa_heap_free(hw, p);
    return VEXA_SUCCESS;
}

bool _vexa_rl_layer_has(const vexa_hw* hw, uint8_t layer, uint8_t kind) {
    if (hw->sched_res == nullptr || layer >= hw->sched_res->num_layers) {
        return false;
    }
    const uint8_t* info = hw->sched_res->layer_info + VEXA_SCHED_LAYER_INFO_SIZE * layer;
    // A count of zero means the layer can't carry a limit of this kind. Kinds start at 1, hence
    // the subtraction.
    return vexa_le16(info + kLayerProfilesAt + 2u * (kind - 1u)) != 0;
}

}  // namespace

// Picks the node that really carries the limit. CIR and EIR must go on the node itself; a shared
// limit may move one layer down or up when the node's own layer has no shared profiles.
vexa_sched_node* vexa_sched_limit_node(vexa_hw* hw, vexa_sched_node* node, uint8_t kind, int* status) {
    *status = VEXA_SUCCESS;
    if (kind != VEXA_RL_SHARED) {
        if (_vexa_rl_layer_has(hw, node->layer, kind)) {
            return node;
        }
        *status = VEXA_ERR_PARAM;
        return nullptr;
    }
    if (_vexa_rl_layer_has(hw, node->layer, kind)) {
        return node;
    }
    if (node->layer + 1u < hw->sched_res->num_layers && _vexa_rl_layer_has(hw, (uint8_t)(node->layer + 1), kind)) {
        // Moving down works only with a single child, since a limit on one of several would not
        // cover the node's whole traffic. The layer above isn't tried in that case.
        if (node->num_children == 1) {
            return node->children[0];
        }
        *status = VEXA_ERR_CFG;
        return nullptr;
    }
    if (node->layer > 0 && _vexa_rl_layer_has(hw, (uint8_t)(node->layer - 1), kind)) {
        // The parent may stand in only if this node is its sole child; otherwise the limit would
        // also hold back the siblings.
        if (node->parent != nullptr && node->parent->num_children == 1) {
            return node->parent;
        }
        *status = VEXA_ERR_CFG;
        return nullptr;
    }
    *status = VEXA_ERR_PARAM;
    return nullptr;
}

namespace {

// Finds or makes the profile for `bw` and puts it on the node.
int _vexa_rl_add_profile(vexa_port_info* pi, vexa_sched_node* node, uint8_t kind, uint32_t bw) {
    vexa_hw* hw = pi->hw;
    const uint8_t layer = node->layer;
    const uint8_t type = (uint8_t)(kind - 1);
    vexa_rl_profile* p = nullptr;
    vexa_list_node* head = &hw->sched_res->rl_prof_list[layer];
    for (vexa_list_node* l = head->next; l != head; l = l->next) {
        // The cast from list link to profile needs `link` to be the first member of
        // vexa_rl_profile.
        vexa_rl_profile* candidate = reinterpret_cast<vexa_rl_profile*>(l);
        // Layer, kind and bandwidth identify a shareable profile; the burst size isn't compared.
        if ((candidate->prof[kProfType] & 3) == type && candidate->bw == bw) {
            p = candidate;
            break;
        }
    }
    if (p == nullptr) {
        p = static_cast<vexa_rl_profile*>(vexa_heap_alloc(hw, sizeof(vexa_rl_profile)));
        if (p == nullptr) {
            return VEXA_ERR_NO_MEMORY;
        }
        memset(p, 0, sizeof(*p));
        // The zeroed entry starts with no users and joins the list only after the firmware has
        // accepted it, so listed profiles have a valid id.
        if (vexa_rl_encode_profile(hw, layer, kind, bw, p->prof) != VEXA_SUCCESS ||
            _vexa_rl_profile_cmd(hw, VEXA_AQC_ADD_RL_PROFILES, p->prof) != VEXA_SUCCESS) {
            vexa_heap_free(hw, p);
            return VEXA_ERR_PARAM;
        }
        p->bw = bw;
        vexa_list_push_front(&p->link, head);
    }
    uint8_t elem[VEXA_SCHED_ELEM_SIZE];
    memcpy(elem, node->elem, sizeof(elem));
    const uint32_t at = _vexa_rl_id_at(kind);
    const uint16_t old_id = vexa_le16(elem + at);
    // Tells whether the node holds a counted reference to an old profile. Id 0 is the default for
    // CIR and EIR and carries no reference, while for a shared limit the default is
    // VEXA_RL_NO_PROFILE and 0 can be a real id.
    const bool had = (elem[VEXA_SCHED_ELEM_VALID] & _vexa_rl_valid(kind)) != 0 && old_id != VEXA_RL_NO_PROFILE &&
                     (old_id != 0 || kind == VEXA_RL_SHARED);
    elem[VEXA_SCHED_ELEM_VALID] |= _vexa_rl_valid(kind);
    vexa_put_le16(elem + at, vexa_le16(p->prof + kProfId));
    int status = vexa_sched_update_elem(hw, node, elem);
    if (status != VEXA_SUCCESS) {
        // A profile found on the list with other users must survive this failure.
        if (p->ref_cnt == 0) {
            (void)_vexa_rl_remove_profile(hw, p);  // made for this node alone
        }
        return status;
    }
    // A node that had this profile already is no new user of it.
    if (had && old_id == vexa_le16(p->prof + kProfId)) {
        return VEXA_SUCCESS;
    }
    // The new user is counted before the old profile is let go, and only after the element was
    // written. Moving a node from profile 5 to 7 thus raises 7 first, then lowers 5 and removes it
    // if that was its last user.
    ++p->ref_cnt;
    if (had) {
        status = vexa_sched_release_profile(hw, layer, type, old_id);
    }
    return status;
}

}  // namespace

// Encodes a burst to the nearest unit: 64 bytes while the rounded size is below 131072, else 1024
// bytes with the form bit. If within the limits, 131039 gives 2047, while 131040 rounds to 131072
// and gives 128 | 0x800 = 0x880.
int vexa_rl_burst_value(uint32_t bytes) {
    if (bytes < VEXA_RL_MIN_BURST || bytes > VEXA_RL_MAX_BURST) {
        return VEXA_ERR_PARAM;
    }
    const uint32_t rounded = (bytes + 32) / 64 * 64;
    if (rounded < kBurstKilobytes) {
        return (int)(rounded / 64);
    }
    return (int)(((bytes + 512) / 1024) | kBurstKilobyteForm);
}

int vexa_cfg_rl_burst_size(vexa_hw* hw, uint32_t bytes) {
    // The encoder serves as the range check here, which relies on its error code being negative.
    if (vexa_rl_burst_value(bytes) < 0) {
        return VEXA_ERR_PARAM;
    }
    // Read when a profile is encoded, so profiles already made keep their burst.
    hw->max_burst_size = bytes;
    return VEXA_SUCCESS;
}

// Builds the profile bytes for a rate; the id stays zero until the firmware assigns one. For
// example, a clock of 800000000 Hz and 1000000 kbps, if in range, give 125000000 bytes per second,
// encode 5, multiplier 160 and wake value 0xCCC.
int vexa_rl_encode_profile(vexa_hw* hw, uint8_t layer, uint8_t kind, uint32_t kbps, uint8_t* prof) {
    if (kbps < VEXA_RL_MIN_KBPS || kbps > VEXA_RL_MAX_KBPS || kind < VEXA_RL_CIR || kind > VEXA_RL_SHARED ||
        hw->sched_clock_freq == 0) {
        return VEXA_ERR_PARAM;
    }
    const uint64_t clock = hw->sched_clock_freq;
    const uint64_t bytes_per_s = (uint64_t)kbps * 1000 / 8;
    int encode = -1;
    uint64_t m = 0;
    // The last shift, 32 << 58, is 2^63, the largest power of two that fits in 64 bits.
    for (int i = 0; i < 59; ++i) {
        const uint64_t t = clock / ((uint64_t)32 << i);
        // Large shifts bring the quotient to zero, which must not reach the division below.
        if (t == 0) {
            continue;
        }
        // The added 5000 is half a unit at scale 10000, so the later division rounds to nearest.
        // Each step halves `t` and so about doubles `m`; the first one past the bound wins. In the
        // example, step 4 gives 80 and step 5 gives 160.
        m = bytes_per_s * 10000 / t + 5000;
        if (m > kMinMultiplier) {
            encode = i;
            break;
        }
    }
    if (encode < 0) {
        return VEXA_ERR_PARAM;
    }
    const uint64_t w = clock / bytes_per_s;
    uint16_t wake;
    // Up to 63 clocks per byte fit in six bits above nine fraction bits, at most 0x7FFF, which
    // leaves the top bit free for the whole-number form. At 6.4 clocks, `w` is 6 and `f` is 4000,
    // giving 6 << 9 | 204 = 0xCCC.
    if (w <= 63) {
        uint64_t f = clock * 10000 / bytes_per_s - w * 10000;
        if (f > 5000) {
            ++f;
        }
        wake = (uint16_t)((w << 9) | (((f << 9) / 10000) & 0x1FF));
    } else {
        wake = (uint16_t)(w | kWakeWholeForm);
    }
    const int burst = vexa_rl_burst_value(hw->max_burst_size != 0 ? hw->max_burst_size : VEXA_RL_DFLT_BURST);
    memset(prof, 0, VEXA_RL_PROFILE_SIZE);
    // Levels in the profile count from 1 and types from 0, while layers count from 0 and kinds
    // from 1.
    prof[kProfLevel] = (uint8_t)(layer + 1);
    prof[kProfType] = (uint8_t)(kind - 1);
    vexa_put_le16(prof + kProfBurst, (uint16_t)(burst > 0 ? burst : 0));
    vexa_put_le16(prof + kProfMultiplier, (uint16_t)(m / 10000));
    vexa_put_le16(prof + kProfWake, wake);
    vexa_put_le16(prof + kProfEncode, (uint16_t)encode);
    return VEXA_SUCCESS;
}

// `type` is the kind less one, as stored in the profile. Ids are looked up within one layer and
// type, so all three are needed to name a profile.
vexa_rl_profile* vexa_sched_find_profile(vexa_hw* hw, uint8_t layer, uint8_t type, uint16_t id) {
    if (hw == nullptr || hw->sched_res == nullptr || layer >= hw->sched_res->num_layers) {
        return nullptr;
    }
    vexa_list_node* head = &hw->sched_res->rl_prof_list[layer];
    for (vexa_list_node* l = head->next; l != head; l = l->next) {
        vexa_rl_profile* p = reinterpret_cast<vexa_rl_profile*>(l);
        if ((p->prof[kProfType] & 3) == type && vexa_le16(p->prof + kProfId) == id) {
            return p;
        }
    }
    return nullptr;
}

// Drops one user and removes the profile with the last. A profile that isn't listed, or that
// others still use, counts as success: with two users the first release only lowers the count to
// 1, the second removes it.
int vexa_sched_release_profile(vexa_hw* hw, uint8_t layer, uint8_t type, uint16_t id) {
    if (hw == nullptr || hw->sched_res == nullptr || layer >= hw->sched_res->num_layers) {
        return VEXA_ERR_PARAM;
    }
    vexa_rl_profile* p = vexa_sched_find_profile(hw, layer, type, id);
    if (p == nullptr) {
        return VEXA_SUCCESS;
    }
    if (p->ref_cnt > 0) {
        --p->ref_cnt;
    }
    const int status = _vexa_rl_remove_profile(hw, p);
    if (status == VEXA_ERR_IN_USE) {
        return VEXA_SUCCESS;
    }
    if (status != VEXA_SUCCESS) {
        vexa_trace_masked(hw, kSchedTrace, "Remove rl profile failed\n");
    }
    return status;
}

// Without `force` only profiles with no users go; with it all are dropped, whatever their counts.
// Each layer's list head must be initialised, even beyond the layers the device reports.
void vexa_sched_release_all_profiles(vexa_hw* hw, bool force) {
    if (hw == nullptr || hw->sched_res == nullptr) {
        return;
    }
    for (uint8_t layer = 0; layer < VEXA_SCHED_MAX_LAYERS; ++layer) {
        vexa_list_node* head = &hw->sched_res->rl_prof_list[layer];
        for (vexa_list_node* l = head->next; l != head;) {
            vexa_rl_profile* p = reinterpret_cast<vexa_rl_profile*>(l);
            // Steps on before the removal, which frees `p` and its link.
            l = l->next;
            if (force) {
                p->ref_cnt = 0;
            }
            if (p->ref_cnt != 0) {
                continue;
            }
            if (_vexa_rl_remove_profile(hw, p) == VEXA_SUCCESS) {
                vexa_trace_masked(hw, kSchedTrace, "Removed rl profile\n");
            } else if (force) {
                // The firmware keeps it until its reset; the list lets it go.
                vexa_trace_masked(hw, kSchedTrace, "Remove rl profile failed\n");
                vexa_list_unlink(&p->link);
                vexa_heap_free(hw, p);
            }
        }
    }
}

// Sets or clears one limit, taking no lock; the configuration functions below hold it around the
// call. A kind's limit may land on a neighbouring node, so the later steps work on `target`, not
// `node`.
int vexa_sched_set_node_limit(vexa_port_info* pi, vexa_sched_node* node, uint8_t kind, uint32_t bw) {
    if (pi == nullptr || node == nullptr || kind < VEXA_RL_CIR || kind > VEXA_RL_SHARED) {
        return VEXA_ERR_PARAM;
    }
    vexa_hw* hw = pi->hw;
    // Clears out profiles left without users, such as those whose earlier removal failed, before a
    // new one may be needed.
    vexa_sched_release_all_profiles(hw, false);
    int status = VEXA_SUCCESS;
    vexa_sched_node* target = vexa_sched_limit_node(hw, node, kind, &status);
    if (target == nullptr) {
        return status;
    }
    if (bw != VEXA_RL_DEFAULT_BW) {
        return _vexa_rl_add_profile(pi, target, kind, bw);
    }
    uint8_t elem[VEXA_SCHED_ELEM_SIZE];
    memcpy(elem, target->elem, sizeof(elem));
    const uint32_t at = _vexa_rl_id_at(kind);
    const uint16_t old_id = vexa_le16(elem + at);
    elem[VEXA_SCHED_ELEM_VALID] |= _vexa_rl_valid(kind);
    // The default keeps the section valid but names no bandwidth profile made here: id 0 for CIR
    // and EIR, VEXA_RL_NO_PROFILE for shared.
    vexa_put_le16(elem + at, kind == VEXA_RL_SHARED ? VEXA_RL_NO_PROFILE : 0);
    status = vexa_sched_update_elem(hw, target, elem);
    // Released only after the element no longer names the old profile.
    if (status == VEXA_SUCCESS && old_id != 0 && old_id != VEXA_RL_NO_PROFILE) {
        status = vexa_sched_release_profile(hw, target->layer, (uint8_t)(kind - 1), old_id);
    }
    return status;
}

int vexa_cfg_queue_limit(vexa_port_info* pi, uint16_t vsi_handle, uint8_t tc, uint16_t q_handle, uint8_t kind,
                         uint32_t bw) {
    if (pi == nullptr || pi->sched == nullptr || kind < VEXA_RL_CIR || kind > VEXA_RL_SHARED) {
        return VEXA_ERR_PARAM;
    }
    vexa_hw* hw = pi->hw;
    if (!vexa_vsi_handle_valid(hw, vsi_handle)) {
        return VEXA_ERR_PARAM;
    }
    vexa_acquire_lock(&pi->sched->lock);
    // Stays an error unless a queue entry, its node and the leaf type are all found. Success
    // therefore implies that `entry` is not null when the limit is recorded.
    int status = VEXA_ERR_PARAM;
    vexa_lan_q_entry* entry = vexa_get_lan_q_entry(hw, vsi_handle, tc, q_handle);
    vexa_sched_node* node = entry != nullptr ? vexa_sched_lookup_teid(pi->sched->root, entry->q_teid) : nullptr;
    if (entry != nullptr && node == nullptr) {
        vexa_trace_masked(hw, kSchedTrace, "Wrong q_teid\n");
    }
    if (node != nullptr && node->elem[VEXA_SCHED_ELEM_TYPE] == VEXA_SCHED_TYPE_LEAF) {
        status = vexa_sched_set_node_limit(pi, node, kind, bw);
    }
    if (status == VEXA_SUCCESS) {
        vexa_bw_record_limit(&entry->bw, kind, bw);
    }
    vexa_release_lock(&pi->sched->lock);
    return status;
}

int vexa_cfg_tc_limit(vexa_port_info* pi, uint8_t tc, uint8_t kind, uint32_t bw) {
    if (pi == nullptr || pi->sched == nullptr || tc >= VEXA_MAX_TRAFFIC_CLASS) {
        return VEXA_ERR_PARAM;
    }
    vexa_acquire_lock(&pi->sched->lock);
    vexa_sched_node* node = vexa_sched_tc_root(pi, tc);
    int status = node != nullptr ? VEXA_SUCCESS : VEXA_ERR_PARAM;
    if (status == VEXA_SUCCESS) {
        uint8_t elem[VEXA_SCHED_ELEM_SIZE];
        memcpy(elem, node->elem, sizeof(elem));
        elem[VEXA_SCHED_ELEM_VALID] |= VEXA_SCHED_VALID_GENERIC;
        // The class number becomes the node's priority: class 3 gives 3 << 1 | 0x10 = 0x16. The
        // whole byte is replaced, so a priority set earlier on this node is lost, and the write
        // stays even if the limit then fails.
        elem[VEXA_SCHED_ELEM_GENERIC] = (uint8_t)((tc << 1) | 0x10);
        status = vexa_sched_update_elem(pi->hw, node, elem);
    }
    if (status == VEXA_SUCCESS) {
        status = vexa_sched_set_node_limit(pi, node, kind, bw);
    }
    if (status == VEXA_SUCCESS) {
        vexa_bw_record_limit(&pi->tc_bw[tc], kind, bw);
    }
    vexa_release_lock(&pi->sched->lock);
    return status;
}

int vexa_cfg_port_limit(vexa_port_info* pi, uint8_t kind, uint32_t bw) {
    if (pi == nullptr || pi->sched == nullptr || pi->sched->root == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_acquire_lock(&pi->sched->lock);
    const int status = vexa_sched_set_node_limit(pi, pi->sched->root, kind, bw);
    if (status == VEXA_SUCCESS) {
        // A default bandwidth goes through here too and clears the kind in the record, so a replay
        // won't bring an old limit back.
        vexa_bw_record_limit(&pi->root_bw, kind, bw);
    }
    vexa_release_lock(&pi->sched->lock);
    return status;
}

// Puts a recorded set of limits onto the leaf now known by `q_teid`, which may differ from the one
// it had when they were made. It takes no lock, needs a port with a scheduler tree, and fails if
// the TEID isn't in it.
int vexa_replay_queue_limits(vexa_port_info* pi, const vexa_bw_info* bw, uint32_t q_teid) {
    vexa_sched_node* node = vexa_sched_lookup_teid(pi->sched->root, q_teid);
    if (node == nullptr) {
        return VEXA_ERR_PARAM;
    }
    return vexa_sched_apply_bw(pi, node, bw);
}
