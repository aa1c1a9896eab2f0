// Node settings on the 100-gigabit transmit scheduler tree and their records
// (vexa_sched_bw.h).
#include "vexa_sched_bw.h"

#include <cstring>

#include "vexa_osdep.h"
#include "vexa_sched_agg.h"
#include "vexa_sched_rl.h"

namespace {

constexpr uint64_t kSchedTrace = 0x4000;

// Any kind other than CIR and EIR falls through to the shared field, so the caller has to check
// the range first, as vexa_bw_record_limit does.
uint32_t* _vexa_bw_limit_field(vexa_bw_info* bw, uint8_t kind) {
    return kind == VEXA_RL_CIR ? &bw->cir_bw : kind == VEXA_RL_EIR ? &bw->eir_bw : &bw->shared_bw;
}
uint32_t _vexa_bw_limit_bit(uint8_t kind) {
    return kind == VEXA_RL_CIR ? VEXA_BW_CIR : kind == VEXA_RL_EIR ? VEXA_BW_EIR : VEXA_BW_SHARED;
}

// Null counts as not a leaf, so a failed TEID lookup can be passed straight in and one test covers
// both an unknown TEID and an inner node.
bool _vexa_is_leaf(const vexa_sched_node* node) {
    return node != nullptr && node->elem[VEXA_SCHED_ELEM_TYPE] == VEXA_SCHED_TYPE_LEAF;
}

bool _vexa_sched_ready(const vexa_port_info* pi) { return pi != nullptr && pi->sched != nullptr; }

// The context of a valid VSI handle on a port with a tree, or null.
vexa_vsi_ctx* _vexa_vsi_ctx(const vexa_port_info* pi, uint16_t vsi_handle) {
    // The readiness test comes first because the handle test dereferences pi. A non-null result
    // therefore also tells the callers that pi->sched may be used for locking.
    if (!_vexa_sched_ready(pi) || !vexa_vsi_handle_valid(pi->hw, vsi_handle)) {
        return nullptr;
    }
    return vexa_vsi_ctx_of_handle(pi->hw, vsi_handle);
}

}  // namespace

// Keeps the record that vexa_sched_apply_bw later replays. The bit in kinds decides whether a
// value counts; the field alone means nothing.
void vexa_bw_record_limit(vexa_bw_info* bw, uint8_t kind, uint32_t value) {
    if (kind < VEXA_RL_CIR || kind > VEXA_RL_SHARED) {
        return;
    }
    const uint32_t bit = _vexa_bw_limit_bit(kind);
    // The default bandwidth is stored as absence. Recording CIR 5000 sets the CIR bit and cir_bw
    // to 5000; recording the default afterwards clears both, and a replay then leaves CIR
    // untouched.
    if (value == VEXA_RL_DEFAULT_BW) {
        bw->kinds &= ~bit;
        *_vexa_bw_limit_field(bw, kind) = 0;
    } else {
        bw->kinds |= bit;
        *_vexa_bw_limit_field(bw, kind) = value;
    }
}

// Weights have no default form: once recorded, the bit stays set and later calls only replace the
// value. A kind without a weight is ignored.
void vexa_bw_record_weight(vexa_bw_info* bw, uint8_t kind, uint16_t weight) {
    if (kind == VEXA_RL_CIR) {
        bw->kinds |= VEXA_BW_CIR_WT;
        bw->cir_weight = weight;
    } else if (kind == VEXA_RL_EIR) {
        bw->kinds |= VEXA_BW_EIR_WT;
        bw->eir_weight = weight;
    }
}

void vexa_bw_record_priority(vexa_bw_info* bw, uint8_t priority) {
    bw->kinds |= VEXA_BW_PRIO;
    bw->priority = priority;
}

// Puts a record back on a node, one kind at a time and only where its bit is set. The first
// failure skips the remaining kinds and is returned, leaving those already applied in place. The
// record itself is not changed, so it can be replayed again. No lock is taken here.
int vexa_sched_apply_bw(vexa_port_info* pi, vexa_sched_node* node, const vexa_bw_info* bw) {
    if (pi == nullptr || node == nullptr || bw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    // An empty record is a success without any call that changes the node.
    if (bw->kinds == 0) {
        return VEXA_SUCCESS;
    }
    // A record with no kind the replay knows is left alone.
    if ((bw->kinds & ((1u << (VEXA_BW_LAST_KIND_BIT + 1)) - 1)) == 0) {
        return VEXA_SUCCESS;
    }
    vexa_hw* hw = pi->hw;
    int status = VEXA_SUCCESS;
    if ((bw->kinds & VEXA_BW_PRIO) != 0) {
        status = vexa_set_node_priority(hw, node, bw->priority);
    }
    if (status == VEXA_SUCCESS && (bw->kinds & VEXA_BW_CIR) != 0) {
        status = vexa_sched_set_node_limit(pi, node, VEXA_RL_CIR, bw->cir_bw);
    }
    if (status == VEXA_SUCCESS && (bw->kinds & VEXA_BW_CIR_WT) != 0) {
        status = vexa_sched_set_node_weight_kind(hw, node, VEXA_RL_CIR, bw->cir_weight);
    }
    if (status == VEXA_SUCCESS && (bw->kinds & VEXA_BW_EIR) != 0) {
        status = vexa_sched_set_node_limit(pi, node, VEXA_RL_EIR, bw->eir_bw);
    }
    if (status == VEXA_SUCCESS && (bw->kinds & VEXA_BW_EIR_WT) != 0) {
        status = vexa_sched_set_node_weight_kind(hw, node, VEXA_RL_EIR, bw->eir_weight);
    }
    if (status == VEXA_SUCCESS && (bw->kinds & VEXA_BW_SHARED) != 0) {
        status = vexa_sched_set_node_limit(pi, node, VEXA_RL_SHARED, bw->shared_bw);
    }
    return status;
}

// Works on a copy of the node's element and hands it to vexa_sched_update_elem, so this function
// never alters node->elem itself. The other element setters below follow the same pattern.
int vexa_set_node_priority(vexa_hw* hw, vexa_sched_node* node, uint8_t priority) {
    if (hw == nullptr || node == nullptr || priority > VEXA_SCHED_MAX_PRIO) {
        return VEXA_ERR_PARAM;
    }
    uint8_t elem[VEXA_SCHED_ELEM_SIZE];
    memcpy(elem, node->elem, sizeof(elem));
    elem[VEXA_SCHED_ELEM_VALID] |= VEXA_SCHED_VALID_GENERIC;
    // The old priority bits are cleared before the new ones go in, and the other bits of the
    // generic byte survive. Going from priority 5 to 2 thus gives 2, not the 7 a plain OR would
    // leave.
    elem[VEXA_SCHED_ELEM_GENERIC] = (uint8_t)((elem[VEXA_SCHED_ELEM_GENERIC] & ~VEXA_SCHED_PRIO_MASK) |
                                              ((priority << VEXA_SCHED_PRIO_SHIFT) & VEXA_SCHED_PRIO_MASK));
    return vexa_sched_update_elem(hw, node, elem);
}

// Adds priority bits without clearing the old ones: a node at 1 given 2 ends up at 3. The result
// equals the argument only if the field held no other bits. There is no range check; the mask
// drops bits that do not fit the field.
int vexa_sched_or_node_priority(vexa_hw* hw, vexa_sched_node* node, uint8_t priority) {
    if (hw == nullptr || node == nullptr) {
        return VEXA_ERR_PARAM;
    }
    uint8_t elem[VEXA_SCHED_ELEM_SIZE];
    memcpy(elem, node->elem, sizeof(elem));
    elem[VEXA_SCHED_ELEM_VALID] |= VEXA_SCHED_VALID_GENERIC;
    elem[VEXA_SCHED_ELEM_GENERIC] |= (uint8_t)((priority << VEXA_SCHED_PRIO_SHIFT) & VEXA_SCHED_PRIO_MASK);
    return vexa_sched_update_elem(hw, node, elem);
}

int vexa_sched_set_node_weights(vexa_hw* hw, vexa_sched_node* node, uint16_t weight) {
    if (hw == nullptr || node == nullptr) {
        return VEXA_ERR_PARAM;
    }
    uint8_t elem[VEXA_SCHED_ELEM_SIZE];
    memcpy(elem, node->elem, sizeof(elem));
    // Assigned, not ORed as in the other setters: exactly these three sections are marked valid,
    // whatever the copied element had marked before.
    elem[VEXA_SCHED_ELEM_VALID] = VEXA_SCHED_VALID_GENERIC | VEXA_SCHED_VALID_CIR | VEXA_SCHED_VALID_EIR;
    vexa_put_le16(elem + VEXA_SCHED_ELEM_CIR_WEIGHT, weight);
    vexa_put_le16(elem + VEXA_SCHED_ELEM_EIR_WEIGHT, weight);
    return vexa_sched_update_elem(hw, node, elem);
}

// Changes one weight and leaves the other's bytes as copied. The shared kind is refused, since
// only the CIR and EIR sections carry a weight here.
int vexa_sched_set_node_weight_kind(vexa_hw* hw, vexa_sched_node* node, uint8_t kind, uint16_t weight) {
    if (hw == nullptr || node == nullptr || (kind != VEXA_RL_CIR && kind != VEXA_RL_EIR)) {
        return VEXA_ERR_PARAM;
    }
    uint8_t elem[VEXA_SCHED_ELEM_SIZE];
    memcpy(elem, node->elem, sizeof(elem));
    if (kind == VEXA_RL_CIR) {
        elem[VEXA_SCHED_ELEM_VALID] |= VEXA_SCHED_VALID_CIR;
        vexa_put_le16(elem + VEXA_SCHED_ELEM_CIR_WEIGHT, weight);
    } else {
        elem[VEXA_SCHED_ELEM_VALID] |= VEXA_SCHED_VALID_EIR;
        vexa_put_le16(elem + VEXA_SCHED_ELEM_EIR_WEIGHT, weight);
    }
    return vexa_sched_update_elem(hw, node, elem);
}

int vexa_cfg_vsi_limit(vexa_port_info* pi, uint16_t vsi_handle, uint8_t tc, uint8_t kind, uint32_t bw) {
    vexa_vsi_ctx* ctx = _vexa_vsi_ctx(pi, vsi_handle);
    if (ctx == nullptr || tc >= VEXA_MAX_TRAFFIC_CLASS || kind < VEXA_RL_CIR || kind > VEXA_RL_SHARED) {
        return VEXA_ERR_PARAM;
    }
    // The node is looked up after the lock is taken and used before it is released, so the pointer
    // is not kept across a change of the tree made under the same lock.
    vexa_acquire_lock(&pi->sched->lock);
    vexa_sched_node* node = vexa_sched_vsi_node(pi, vexa_sched_tc_root(pi, tc), vsi_handle);
    int status = node != nullptr ? vexa_sched_set_node_limit(pi, node, kind, bw) : VEXA_ERR_PARAM;
    // Recorded only after the limit was accepted, so a replay does not bring back a setting that
    // was refused.
    if (status == VEXA_SUCCESS) {
        vexa_bw_record_limit(&ctx->sched_bw[tc], kind, bw);
    }
    vexa_release_lock(&pi->sched->lock);
    return status;
}

// Sets one kind of weight in each class of the bitmap. The loop stops at the first failure,
// including a selected class where the VSI has no node; classes before it keep both their new
// weight and its record.
int vexa_set_vsi_weights(vexa_port_info* pi, uint16_t vsi_handle, uint8_t tc_bitmap, uint8_t kind,
                         const uint16_t* weights) {
    vexa_vsi_ctx* ctx = _vexa_vsi_ctx(pi, vsi_handle);
    if (ctx == nullptr || weights == nullptr || (kind != VEXA_RL_CIR && kind != VEXA_RL_EIR)) {
        return VEXA_ERR_PARAM;
    }
    vexa_acquire_lock(&pi->sched->lock);
    int status = VEXA_SUCCESS;
    for (uint8_t tc = 0; status == VEXA_SUCCESS && tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
        if ((tc_bitmap & (1u << tc)) == 0) {
            continue;
        }
        vexa_sched_node* node = vexa_sched_vsi_node(pi, vexa_sched_tc_root(pi, tc), vsi_handle);
        // The array is indexed by class number, not by position among the set bits: bitmap 0x05
        // reads weights[0] and weights[2], so the array must reach up to the highest class
        // selected.
        status = node != nullptr ? vexa_sched_set_node_weight_kind(pi->hw, node, kind, weights[tc]) : VEXA_ERR_PARAM;
        if (status == VEXA_SUCCESS) {
            vexa_bw_record_weight(&ctx->sched_bw[tc], kind, weights[tc]);
        }
    }
    vexa_release_lock(&pi->sched->lock);
    return status;
}

// Sets CIR, EIR and shared limit together on the node that vexa_sched_limit_node picks for the
// shared kind, which need not be the node passed in. The record must not be null. No lock is taken
// here; vexa_set_vsi_shared_limits calls this with the scheduler lock held.
int vexa_sched_set_shared_triplet(vexa_port_info* pi, vexa_sched_node* node, uint32_t cir, uint32_t eir,
                                  uint32_t shared, vexa_bw_info* record) {
    int status = VEXA_SUCCESS;
    vexa_sched_node* target = vexa_sched_limit_node(pi->hw, node, VEXA_RL_SHARED, &status);
    if (target == nullptr) {
        return status;
    }
    const struct {
        uint8_t kind;
        uint32_t bw;
    } limits[] = {{VEXA_RL_CIR, cir}, {VEXA_RL_EIR, eir}, {VEXA_RL_SHARED, shared}};
    for (const auto& l : limits) {
        status = vexa_sched_set_node_limit(pi, target, l.kind, l.bw);
        if (status != VEXA_SUCCESS) {
            return status;
        }
        // Recording after each step keeps the record in line with the node when a later step
        // fails: if EIR is refused, the new CIR is both set and recorded, while the EIR and shared
        // entries keep their old contents.
        vexa_bw_record_limit(record, l.kind, l.bw);
    }
    return VEXA_SUCCESS;
}

int vexa_set_vsi_shared_limits(vexa_port_info* pi, uint16_t vsi_handle, uint32_t cir, uint32_t eir, uint32_t shared) {
    vexa_vsi_ctx* ctx = _vexa_vsi_ctx(pi, vsi_handle);
    if (ctx == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_acquire_lock(&pi->sched->lock);
    int status = VEXA_SUCCESS;
    // Every class where the VSI has a node must take a shared limit before any is changed.
    for (uint8_t tc = 0; status == VEXA_SUCCESS && tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
        vexa_sched_node* node = vexa_sched_vsi_node(pi, vexa_sched_tc_root(pi, tc), vsi_handle);
        // A class without a node is passed over, so a VSI with no node in any class gets success
        // and no change.
        if (node != nullptr && vexa_sched_limit_node(pi->hw, node, VEXA_RL_SHARED, &status) == nullptr) {
            status = VEXA_ERR_CFG;
        }
    }
    // The check above covers placement only. Setting a limit can still fail here, and then the
    // classes already done keep their new limits and records.
    for (uint8_t tc = 0; status == VEXA_SUCCESS && tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
        vexa_sched_node* node = vexa_sched_vsi_node(pi, vexa_sched_tc_root(pi, tc), vsi_handle);
        if (node != nullptr) {
            status = vexa_sched_set_shared_triplet(pi, node, cir, eir, shared, &ctx->sched_bw[tc]);
        }
    }
    vexa_release_lock(&pi->sched->lock);
    return status;
}

// The kind is not checked here: vexa_sched_set_node_weight_kind refuses anything but CIR and EIR,
// and the record is then not reached. The record in tc_bw is what vexa_replay_tc_limits puts back.
int vexa_set_tc_weight(vexa_port_info* pi, uint8_t tc, uint8_t kind, uint16_t weight) {
    if (!_vexa_sched_ready(pi) || tc >= VEXA_MAX_TRAFFIC_CLASS) {
        return VEXA_ERR_PARAM;
    }
    vexa_acquire_lock(&pi->sched->lock);
    vexa_sched_node* node = vexa_sched_tc_root(pi, tc);
    const int status = node != nullptr ? vexa_sched_set_node_weight_kind(pi->hw, node, kind, weight) : VEXA_ERR_PARAM;
    if (status == VEXA_SUCCESS) {
        vexa_bw_record_weight(&pi->tc_bw[tc], kind, weight);
    }
    vexa_release_lock(&pi->sched->lock);
    return status;
}

namespace {

// The LAN queue entry (of any VSI and class) whose leaf is `teid`, or null.
vexa_lan_q_entry* _vexa_lan_q_entry_of_teid(vexa_hw* hw, uint32_t teid) {
    // A linear search through the queue arrays of every VSI and class, run once per queue whose
    // priority is set. It returns a pointer into the VSI's own array, so writing through it
    // updates the live record.
    for (uint16_t vsi = 0; vsi < VEXA_MAX_VSI; ++vsi) {
        vexa_vsi_ctx* ctx = vexa_vsi_ctx_of_handle(hw, vsi);
        for (uint8_t tc = 0; ctx != nullptr && tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
            for (uint16_t q = 0; q < ctx->num_lan_q_entries[tc]; ++q) {
                vexa_lan_q_entry* entry = static_cast<vexa_lan_q_entry*>(ctx->lan_q_ctx[tc]) + q;
                if (entry->q_teid == teid) {
                    return entry;
                }
            }
        }
    }
    return nullptr;
}

}  // namespace

// Checks the whole list before changing anything: with three queues and a bad priority on the
// second, none is touched. A failure while applying still leaves the earlier queues changed. If a
// TEID is listed twice, the later priority wins.
int vexa_set_queue_priorities(vexa_port_info* pi, uint16_t count, const uint32_t* teids, const uint8_t* priorities) {
    if (!_vexa_sched_ready(pi) || count == 0 || teids == nullptr || priorities == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_acquire_lock(&pi->sched->lock);
    int status = VEXA_SUCCESS;
    for (uint16_t i = 0; status == VEXA_SUCCESS && i < count; ++i) {
        if (!_vexa_is_leaf(vexa_sched_lookup_teid(pi->sched->root, teids[i])) || priorities[i] > VEXA_SCHED_MAX_PRIO) {
            status = VEXA_ERR_PARAM;
        }
    }
    for (uint16_t i = 0; status == VEXA_SUCCESS && i < count; ++i) {
        status = vexa_set_node_priority(pi->hw, vexa_sched_lookup_teid(pi->sched->root, teids[i]), priorities[i]);
        // A leaf that no LAN queue entry claims still gets its priority, but there is no record to
        // note it in.
        vexa_lan_q_entry* entry = status == VEXA_SUCCESS ? _vexa_lan_q_entry_of_teid(pi->hw, teids[i]) : nullptr;
        if (entry != nullptr) {
            vexa_bw_record_priority(&entry->bw, priorities[i]);
        }
    }
    vexa_release_lock(&pi->sched->lock);
    return status;
}

// Finds the node by the meaning the selector gives to the id, then sets one limit on it. Unlike
// vexa_cfg_vsi_limit it writes no bandwidth record itself. The class must be in range even for the
// two TEID selectors, which do not use it.
int vexa_set_node_limit_by_id(vexa_port_info* pi, uint32_t id, uint8_t selector, uint8_t tc, uint8_t kind,
                              uint32_t bw) {
    if (!_vexa_sched_ready(pi) || kind < VEXA_RL_CIR || kind > VEXA_RL_SHARED || tc >= VEXA_MAX_TRAFFIC_CLASS) {
        return VEXA_ERR_PARAM;
    }
    vexa_acquire_lock(&pi->sched->lock);
    vexa_sched_node* node = nullptr;
    switch (selector) {
    case VEXA_SCHED_ID_AGGREGATOR: node = vexa_sched_agg_node(pi, tc, id); break;
    case VEXA_SCHED_ID_VSI:
        // The range test comes before the cast, because 0x10001 would otherwise be cut to handle 1
        // and hit another VSI.
        node = id <= UINT16_MAX ? vexa_sched_vsi_node(pi, vexa_sched_tc_root(pi, tc), (uint16_t)id) : nullptr;
        break;
    case VEXA_SCHED_ID_TEID_PARENT:
        node = vexa_sched_lookup_teid(pi->sched->root, id);
        // A node without a parent gives null here and ends as a parameter error, just like an
        // unknown TEID.
        node = node != nullptr ? node->parent : nullptr;
        break;
    case VEXA_SCHED_ID_TEID: node = vexa_sched_lookup_teid(pi->sched->root, id); break;
    default: break;
    }
    int status = VEXA_ERR_PARAM;
    if (node == nullptr) {
        vexa_trace_masked(pi->hw, kSchedTrace, "Wrong id, agg type, or tc\n");
    } else {
        status = vexa_sched_set_node_limit(pi, node, kind, bw);
    }
    vexa_release_lock(&pi->sched->lock);
    return status;
}

// Takes no lock, unlike the configuring functions above, so the caller must hold the scheduler
// lock. A root without recorded settings is a success.
int vexa_replay_port_limits(vexa_port_info* pi) {
    if (!_vexa_sched_ready(pi) || pi->sched->root == nullptr) {
        return VEXA_ERR_PARAM;
    }
    return vexa_sched_apply_bw(pi, pi->sched->root, &pi->root_bw);
}

int vexa_replay_tc_limits(vexa_port_info* pi) {
    if (!_vexa_sched_ready(pi)) {
        return VEXA_ERR_PARAM;
    }
    for (uint8_t tc = 0; tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
        vexa_sched_node* node = vexa_sched_tc_root(pi, tc);
        // A class without a node or without records is skipped, not treated as an error; only a
        // failed apply ends the loop, and the classes after it are then not replayed.
        if (node == nullptr || pi->tc_bw[tc].kinds == 0) {
            continue;
        }
        const int status = vexa_sched_apply_bw(pi, node, &pi->tc_bw[tc]);
        if (status != VEXA_SUCCESS) {
            return status;
        }
    }
    return VEXA_SUCCESS;
}
