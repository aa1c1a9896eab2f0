// The 100-gigabit shared code's transmit scheduler tree (vexa_sched.h).
#include "vexa_sched.h"

#include <cstring>

#include "vexa_controlq.h"
#include "vexa_ddp.h"
#include "vexa_lan_queue.h"
#include "vexa_osdep.h"
#include "vexa_sched_agg.h"
#include "vexa_sched_rl.h"

namespace {

// Keeps a software copy of each port's transmit scheduler tree in step with the firmware's tree.
// vexa_sched_load_layers must run first for the layer limits, then vexa_sched_init_port builds the
// tree from the default topology. vexa_cfg_vsi_lan adds a VSI's nodes per traffic class, and only
// then can vexa_enable_vsi_txq hang queue leaves under them. Nodes are found by TEID down from a
// start node, or by layer through the sibling lists in sib_head. The VSI and queue calls hold the
// port's scheduler lock while they work on the tree; the tree helpers take none and rely on their
// caller.
constexpr uint64_t kSchedTrace = 0x4000;
constexpr uint32_t kResSize = 320;
constexpr uint32_t kResLayersAt = 2;
constexpr uint32_t kResLayerInfoAt = 32;
constexpr uint32_t kLayerMaxChildrenAt = 10;
constexpr uint32_t kBranchHeader = 8;
constexpr uint32_t kBranchCountAt = 4;
constexpr uint32_t kClockRates[4] = {367647059, 416666667, 446428571, 390625000};

uint32_t _vexa_teid(const vexa_sched_node* node) { return vexa_le32(node->elem + VEXA_SCHED_ELEM_TEID); }
uint8_t _vexa_type(const vexa_sched_node* node) { return node->elem[VEXA_SCHED_ELEM_TYPE]; }

void _vexa_default_elem_data(uint8_t* elem) {
    elem[VEXA_SCHED_ELEM_VALID] = VEXA_SCHED_DFLT_VALID;
    vexa_put_le16(elem + VEXA_SCHED_ELEM_CIR_WEIGHT, VEXA_SCHED_DFLT_WEIGHT);
    vexa_put_le16(elem + VEXA_SCHED_ELEM_EIR_WEIGHT, VEXA_SCHED_DFLT_WEIGHT);
}

vexa_sched_port* _vexa_sp(vexa_port_info* pi) { return pi != nullptr ? pi->sched : nullptr; }
uint8_t _vexa_layers(const vexa_hw* hw) { return hw->sched_res != nullptr ? hw->sched_res->num_layers : 0; }
uint16_t _vexa_max_children(const vexa_hw* hw, uint8_t layer) {
    return hw->sched_res != nullptr && layer < VEXA_SCHED_MAX_LAYERS ? hw->sched_res->max_children[layer] : 0;
}
uint8_t _vexa_entry_layer(const vexa_hw* hw) { return hw->sched_res != nullptr ? hw->sched_res->sw_entry_layer : 0; }

// The heads form one flat array, a row of VEXA_SCHED_MAX_LAYERS per traffic class. There is no
// range check here, so tc and layer must both be in range.
vexa_sched_node** _vexa_sib_head(vexa_sched_port* sp, uint8_t tc, uint8_t layer) {
    return &sp->sib_head[tc * VEXA_SCHED_MAX_LAYERS + layer];
}

// Unlinks the node from its parent's children and from its sibling list, then frees it.
void _vexa_unlink_free(vexa_port_info* pi, vexa_sched_node* node) {
    // The node must have no children left, because only its child array is freed and not the nodes
    // in it. Nothing is sent to the firmware.
    vexa_hw* hw = pi->hw;
    vexa_sched_node* parent = node->parent;
    if (parent != nullptr) {
        for (uint16_t i = 0; i < parent->num_children; ++i) {
            if (parent->children[i] == node) {
                // The later children move down one place to keep the array dense. A loop that
                // drops children must therefore stay at the same index: after child 0 goes, the
                // old child 1 is child 0.
                memmove(&parent->children[i], &parent->children[i + 1],
                        sizeof(vexa_sched_node*) * (parent->num_children - i - 1u));
                --parent->num_children;
                break;
            }
        }
    }
    // tc_num and layer pick the list to search, so they must not change while a node is linked. A
    // node added by vexa_sched_insert_node alone, such as a queue leaf, is on no list, and the
    // search just ends.
    if (node->layer < VEXA_SCHED_MAX_LAYERS && node->tc_num < VEXA_MAX_TRAFFIC_CLASS) {
        for (vexa_sched_node** link = _vexa_sib_head(pi->sched, node->tc_num, node->layer); *link != nullptr;
             link = &(*link)->sibling) {
            if (*link == node) {
                *link = node->sibling;
                break;
            }
        }
    }
    if (pi->sched->root == node) {
        pi->sched->root = nullptr;
    }
    vexa_heap_free(hw, node->children);
    vexa_heap_free(hw, node);
}

vexa_sched_node* _vexa_new_node(vexa_hw* hw, uint8_t layer) {
    vexa_sched_node* node = static_cast<vexa_sched_node*>(vexa_heap_alloc(hw, sizeof(vexa_sched_node)));
    if (node == nullptr) {
        return nullptr;
    }
    memset(node, 0, sizeof(*node));
    // The child array is sized once for the layer's limit and does not grow, which is why
    // vexa_sched_insert_node checks that limit. The last layer has a limit of 0 and gets no array.
    const uint16_t room = _vexa_max_children(hw, layer);
    if (room != 0) {
        node->children = static_cast<vexa_sched_node**>(vexa_heap_alloc_array(hw, room, sizeof(vexa_sched_node*)));
        if (node->children == nullptr) {
            vexa_heap_free(hw, node);
            return nullptr;
        }
        memset(node->children, 0, sizeof(vexa_sched_node*) * room);
    }
    node->layer = layer;
    return node;
}

// Deletes one element in firmware under its parent.
int _vexa_delete_elem(vexa_hw* hw, uint32_t parent, uint32_t teid) {
    uint8_t buf[VEXA_SCHED_GROUP_HEADER + 4] = {};
    vexa_put_le32(buf, parent);
    vexa_put_le16(buf + 4, 1);
    vexa_put_le32(buf + VEXA_SCHED_GROUP_HEADER, teid);
    uint16_t done = 0;
    const int status = vexa_aq_sched_elems(hw, VEXA_AQC_DELETE_SCHED_ELEMS, 1, buf, sizeof(buf), &done);
    if (status != VEXA_SUCCESS || done != 1) {
        vexa_trace_masked(hw, kSchedTrace, "remove node failed FW error %d\n", (int)hw->adminq.last_fw_status);
        return status != VEXA_SUCCESS ? status : VEXA_ERR_CFG;
    }
    return VEXA_SUCCESS;
}

// Suspends or resumes one element and leaves it in the tree. _vexa_setup_vsi uses it to turn a VSI
// off and on again without rebuilding its nodes.
int _vexa_pause_elem(vexa_hw* hw, uint32_t teid, bool suspend) {
    uint8_t buf[4];
    vexa_put_le32(buf, teid);
    uint16_t done = 0;
    const int status = vexa_aq_sched_elems(hw, suspend ? VEXA_AQC_SUSPEND_SCHED_ELEMS : VEXA_AQC_RESUME_SCHED_ELEMS, 1,
                                           buf, sizeof(buf), &done);
    if (status != VEXA_SUCCESS || done != 1) {
        vexa_trace_masked(hw, kSchedTrace, "suspend/resume failed\n");
        return status != VEXA_SUCCESS ? status : VEXA_ERR_CFG;
    }
    return VEXA_SUCCESS;
}

// Creates `count` generic nodes under `parent` at `layer`, in firmware and software.
int _vexa_create_elems(vexa_port_info* pi, vexa_sched_node* tc_node, vexa_sched_node* parent, uint8_t layer,
                       uint16_t count, uint16_t* added, uint32_t* first_teid) {
    // The firmware goes first, since it assigns the TEIDs: they come back in the same buffer, and
    // each returned element is then inserted in the software tree. *added counts the nodes that
    // were inserted and linked, so it can be above 0 on an error. It is not written when the
    // allocation or the command fails, so callers set it to 0 first.
    vexa_hw* hw = pi->hw;
    const uint32_t parent_teid = _vexa_teid(parent);
    uint32_t size = 0;
    uint8_t* buf = vexa_sched_new_elem_group(hw, parent_teid, count, VEXA_SCHED_TYPE_GENERIC, &size);
    if (buf == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    uint16_t done = 0;
    int status = vexa_aq_sched_elems(hw, VEXA_AQC_ADD_SCHED_ELEMS, count, buf, (uint16_t)size, &done);
    if (status != VEXA_SUCCESS || done != count) {
        vexa_trace_masked(hw, kSchedTrace, "add node failed FW Error %d\n", (int)hw->adminq.last_fw_status);
        vexa_heap_free(hw, buf);
        return VEXA_ERR_CFG;
    }
    *added = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* e = buf + VEXA_SCHED_GROUP_HEADER + VEXA_SCHED_ELEM_SIZE * i;
        const uint32_t teid = vexa_le32(e + VEXA_SCHED_ELEM_TEID);
        status = vexa_sched_insert_node(pi, layer, e);
        if (status != VEXA_SUCCESS) {
            vexa_trace_masked(hw, kSchedTrace, "add nodes in SW DB failed status =%d\n", status);
            // The elements the software tree did not take go back out of the firmware.
            for (uint16_t j = i; j < count; ++j) {
                (void)_vexa_delete_elem(
                    hw, parent_teid, vexa_le32(buf + VEXA_SCHED_GROUP_HEADER + VEXA_SCHED_ELEM_SIZE * j + VEXA_SCHED_ELEM_TEID));
            }
            break;
        }
        vexa_sched_node* node = vexa_sched_lookup_teid(parent, teid);
        if (node == nullptr) {
            vexa_trace_masked(hw, kSchedTrace, "Node is missing for teid =%d\n", (int)teid);
            status = VEXA_ERR_CFG;
            break;
        }
        node->tc_num = tc_node->tc_num;
        node->sibling = nullptr;
        // The node goes to the tail, so a list keeps the order of creation and a search that takes
        // the first match prefers the oldest node. tc_num is set before this because it chooses
        // the list.
        vexa_sched_node** link = _vexa_sib_head(pi->sched, node->tc_num, layer);
        while (*link != nullptr) {
            link = &(*link)->sibling;
        }
        *link = node;
        if (i == 0 && first_teid != nullptr) {
            *first_teid = teid;
        }
        ++*added;
    }
    vexa_heap_free(hw, buf);
    return status;
}

// Spreads `count` new nodes at `layer` over `parent` and its siblings.
int _vexa_fill_layer(vexa_port_info* pi, vexa_sched_node* tc_node, vexa_sched_node* parent, uint8_t layer,
                     uint16_t count, uint32_t* first_teid, uint16_t* total) {
    // With a limit of 8, a parent holding 6 children and 5 nodes to add, 6 + 5 is over the limit,
    // so the batch becomes 2. Those go under the parent, then the next sibling is tried with the
    // remaining 3. *total reports what was made even when an error ends the loop.
    vexa_hw* hw = pi->hw;
    *total = 0;
    uint16_t batch = count;
    bool first = true;
    while (*total < count) {
        if (parent == nullptr || layer < _vexa_entry_layer(hw)) {
            return VEXA_ERR_PARAM;
        }
        const uint16_t room = _vexa_max_children(hw, parent->layer);
        int status;
        uint16_t added = 0;
        if ((uint32_t)parent->num_children + batch > room) {
            // The traffic-class node has no sibling to turn to, so a lack of room there is final.
            // VEXA_ERR_MAX_LIMIT only tells the code below to try a smaller batch or another
            // parent.
            status = parent == tc_node ? VEXA_ERR_CFG : VEXA_ERR_MAX_LIMIT;
        } else {
            status = _vexa_create_elems(pi, tc_node, parent, layer, batch, &added, first ? first_teid : nullptr);
            *total = (uint16_t)(*total + added);
        }
        if (status == VEXA_SUCCESS) {
            // Only the first batch that succeeds reports first_teid; later batches pass null, so
            // it keeps naming the first node made.
            first = false;
            if (*total > count) {
                vexa_trace_masked(hw, kSchedTrace, "added extra nodes %d %d\n", (int)count, (int)*total);
                return VEXA_ERR_CFG;
            }
            if (*total == count) {
                return VEXA_SUCCESS;
            }
        } else if (status != VEXA_ERR_MAX_LIMIT) {
            return status;
        }
        // The room left under this parent, or else the next sibling.
        if (parent->num_children < room && status == VEXA_ERR_MAX_LIMIT) {
            batch = (uint16_t)(room - parent->num_children);
        } else {
            parent = parent->sibling;
            batch = (uint16_t)(count - *total);
        }
        if (parent == nullptr) {
            return VEXA_ERR_PARAM;
        }
    }
    return VEXA_SUCCESS;
}

// Nodes needed per layer below the VSI node for `queues` queues.
void _vexa_qgroup_counts(const vexa_hw* hw, uint16_t queues, uint16_t* needed) {
    // Each layer needs the count of the layer below divided by its own child limit, rounded up,
    // and at least 1. With limits of 8 on a nine-layer tree, 100 queues need 13 nodes at layer 7
    // and 2 at layer 6. A limit of 0 leaves the count as it is and avoids a division by zero.
    uint32_t n = queues;
    const uint8_t vsi_layer = vexa_sched_vsi_layer(hw);
    for (int layer = vexa_sched_qgroup_layer(hw); layer > vsi_layer; --layer) {
        const uint16_t room = _vexa_max_children(hw, (uint8_t)layer);
        n = room != 0 ? (n + room - 1) / room : n;
        if (n == 0) {
            n = 1;
        }
        needed[layer] = (uint16_t)n;
    }
}

// Brings one VSI in one traffic class to the wanted state and can be called again for a VSI
// already there: it makes the VSI node if missing, grows the queue entries and queue-group nodes
// if max_q went up, and resumes a suspended node. A smaller max_q shrinks nothing. The port's
// scheduler lock must be held.
int _vexa_setup_vsi(vexa_port_info* pi, uint16_t vsi_handle, uint8_t tc, uint16_t max_q, bool enable) {
    vexa_hw* hw = pi->hw;
    vexa_trace_masked(hw, kSchedTrace, "add/config VSI %d\n", (int)vsi_handle);
    vexa_sched_node* tc_node = vexa_sched_tc_root(pi, tc);
    vexa_vsi_ctx* ctx = vexa_vsi_ctx_of_handle(hw, vsi_handle);
    if (tc_node == nullptr || ctx == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_sched_node* vsi_node = vexa_sched_vsi_node(pi, tc_node, vsi_handle);
    // Turning a class off only suspends the VSI node; its children and queue entries stay. If the
    // VSI has no node in the class, or one already suspended, the call succeeds with nothing sent.
    if (!enable) {
        if (vsi_node != nullptr && vsi_node->in_use) {
            const int status = _vexa_pause_elem(hw, _vexa_teid(vsi_node), true);
            if (status == VEXA_SUCCESS) {
                vsi_node->in_use = 0;
            }
            return status;
        }
        return VEXA_SUCCESS;
    }
    const uint8_t vsi_layer = vexa_sched_vsi_layer(hw);
    const uint8_t entry = _vexa_entry_layer(hw);
    if (vsi_node == nullptr) {
        // From the VSI layer up: one node per layer until a layer has a node with room.
        uint16_t needed[VEXA_SCHED_MAX_LAYERS] = {};
        // needed marks the layers that get a new node, found the existing node to build under. On
        // a nine-layer tree the VSI layer is 5: if layer 4 has a node with room, only needed[5] is
        // set and the search stops; if not, needed[4] is set too and the search goes on towards
        // the entry layer.
        vexa_sched_node* found[VEXA_SCHED_MAX_LAYERS] = {};
        for (int layer = vsi_layer; layer >= entry; --layer) {
            if (layer < vsi_layer) {
                for (vexa_sched_node* n = *_vexa_sib_head(pi->sched, tc, (uint8_t)layer); n != nullptr;
                     n = n->sibling) {
                    // A new VSI goes to the default aggregator: never below an aggregator's node.
                    if (n->num_children < _vexa_max_children(hw, (uint8_t)layer) && vexa_sched_node_agg_id(n) == 0) {
                        found[layer] = n;
                        break;
                    }
                }
                if (found[layer] != nullptr) {
                    break;
                }
            }
            needed[layer] = 1;
        }
        // Layers that are neither needed nor found lie above the found node and are skipped. If
        // nothing was found, the chain starts right under the traffic-class node.
        vexa_sched_node* parent = tc_node;
        for (uint8_t layer = entry; layer <= vsi_layer; ++layer) {
            if (needed[layer] == 0) {
                if (found[layer] != nullptr) {
                    parent = found[layer];
                }
                continue;
            }
            uint32_t first = 0;
            uint16_t added = 0;
            const int status = _vexa_fill_layer(pi, tc_node, parent, layer, needed[layer], &first, &added);
            if (status != VEXA_SUCCESS || added != needed[layer]) {
                return VEXA_ERR_CFG;
            }
            parent = vexa_sched_lookup_teid(parent, first);
            if (parent == nullptr) {
                return VEXA_ERR_CFG;
            }
        }
        vsi_node = parent;
        // The new node took its handle from the node above it, so the VSI's own handle is set
        // before queue-group nodes are added, which copy it in turn. vexa_sched_pick_qparent
        // matches on that handle.
        vsi_node->vsi_handle = vsi_handle;
        vsi_node->in_use = 1;
        // A count of zero makes the next block run for any max_q above 0, even if the context
        // still had entries from before, so the new node gets its queue-group nodes.
        ctx->num_lan_q_entries[tc] = 0;
    }
    if (ctx->num_lan_q_entries[tc] < max_q) {
        vexa_lan_q_entry* entries =
            static_cast<vexa_lan_q_entry*>(vexa_heap_alloc_array(hw, max_q, sizeof(vexa_lan_q_entry)));
        if (entries == nullptr) {
            return VEXA_ERR_NO_MEMORY;
        }
        memset(entries, 0, sizeof(vexa_lan_q_entry) * max_q);
        if (ctx->lan_q_ctx[tc] != nullptr) {
            memcpy(entries, ctx->lan_q_ctx[tc], sizeof(vexa_lan_q_entry) * ctx->num_lan_q_entries[tc]);
            vexa_heap_free(hw, ctx->lan_q_ctx[tc]);
        }
        ctx->lan_q_ctx[tc] = entries;
        uint16_t needed[VEXA_SCHED_MAX_LAYERS] = {};
        _vexa_qgroup_counts(hw, max_q, needed);
        vexa_sched_node* parent = vsi_node;
        // On a five-layer tree the VSI layer is also the queue-group layer, so this loop does not
        // run and queues hang straight under the VSI node.
        for (uint8_t layer = (uint8_t)(vsi_layer + 1); layer <= vexa_sched_qgroup_layer(hw); ++layer) {
            // Nodes the layer has below the VSI already count.
            uint16_t have = 0;
            for (vexa_sched_node* n = *_vexa_sib_head(pi->sched, tc, layer); n != nullptr; n = n->sibling) {
                have = (uint16_t)(have + (vexa_sched_is_under(n, vsi_node) ? 1 : 0));
            }
            if (needed[layer] > have) {
                uint32_t first = 0;
                uint16_t added = 0;
                const uint16_t more = (uint16_t)(needed[layer] - have);
                const int status = _vexa_fill_layer(pi, tc_node, parent, layer, more, &first, &added);
                if (status != VEXA_SUCCESS || added != more) {
                    return VEXA_ERR_CFG;
                }
                for (vexa_sched_node* n = *_vexa_sib_head(pi->sched, tc, layer); n != nullptr; n = n->sibling) {
                    if (vexa_sched_is_under(n, vsi_node)) {
                        // vexa_sched_pick_qparent offers only nodes of the asked owner, and
                        // vexa_rm_vsi_lan_cfg drops only LAN children, so unmarked nodes would
                        // take no queue and would stay behind on removal.
                        n->owner = VEXA_SCHED_OWNER_LAN;
                    }
                }
            }
            // The next layer starts under the first node of this one below the VSI.
            for (vexa_sched_node* n = *_vexa_sib_head(pi->sched, tc, layer); n != nullptr; n = n->sibling) {
                if (vexa_sched_is_under(n, vsi_node)) {
                    parent = n;
                    break;
                }
            }
        }
        // Set last: if a step above fails, the count stays at its old value, vexa_get_lan_q_entry
        // hands out no new slot, and a repeated call tries the growth again.
        ctx->num_lan_q_entries[tc] = max_q;
    }
    if (!vsi_node->in_use) {
        const int status = _vexa_pause_elem(hw, _vexa_teid(vsi_node), false);
        if (status != VEXA_SUCCESS) {
            return status;
        }
        vsi_node->in_use = 1;
    }
    return VEXA_SUCCESS;
}

}  // namespace

// Builds the buffer for adding elements: a header, then count elements that each repeat the
// parent's TEID and get the default weights. The caller frees it with vexa_heap_free. On a null
// result *size has still been written.
uint8_t* vexa_sched_new_elem_group(vexa_hw* hw, uint32_t parent_teid, uint16_t count, uint8_t type, uint32_t* size) {
    *size = VEXA_SCHED_GROUP_HEADER + VEXA_SCHED_ELEM_SIZE * count;
    uint8_t* buf = static_cast<uint8_t*>(vexa_heap_alloc(hw, *size));
    if (buf == nullptr) {
        return nullptr;
    }
    memset(buf, 0, *size);
    vexa_put_le32(buf, parent_teid);
    vexa_put_le16(buf + 4, count);
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t* e = buf + VEXA_SCHED_GROUP_HEADER + VEXA_SCHED_ELEM_SIZE * i;
        vexa_put_le32(e + VEXA_SCHED_ELEM_PARENT, parent_teid);
        e[VEXA_SCHED_ELEM_TYPE] = type;
        _vexa_default_elem_data(e);
    }
    return buf;
}

// Returns a slot in the array that _vexa_setup_vsi allocates, so the pointer goes stale once max_q
// grows. The result is null for an unknown VSI, a class out of range, or a queue handle at or past
// the entry count.
vexa_lan_q_entry* vexa_get_lan_q_entry(vexa_hw* hw, uint16_t vsi_handle, uint8_t tc, uint16_t q_handle) {
    vexa_vsi_ctx* ctx = vexa_vsi_ctx_of_handle(hw, vsi_handle);
    if (ctx == nullptr || tc >= VEXA_MAX_TRAFFIC_CLASS || q_handle >= ctx->num_lan_q_entries[tc]) {
        return nullptr;
    }
    return static_cast<vexa_lan_q_entry*>(ctx->lan_q_ctx[tc]) + q_handle;
}

// Common carrier of the add, delete, suspend, resume and query commands. The element count goes in
// at descriptor offset 16 and the number handled comes back at 18. *done is 0 when the command
// fails; a command can also succeed with fewer elements than asked, so callers check both values.
int vexa_aq_sched_elems(vexa_hw* hw, uint16_t opcode, uint16_t count, uint8_t* buf, uint16_t size, uint16_t* done) {
    if (buf == nullptr || size == 0) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, opcode);
    desc.flags |= VEXA_AQ_FLAG_RD;
    vexa_desc_put16(&desc, 16, count);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, buf, size, nullptr);
    if (done != nullptr) {
        *done = status == VEXA_SUCCESS ? vexa_desc_get16(&desc, 18) : 0;
    }
    return status;
}

int vexa_aq_get_dflt_topo(vexa_hw* hw, uint8_t lport, uint8_t* buf, uint16_t size, uint8_t* branches) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_DFLT_TOPO);
    vexa_desc_put8(&desc, 16, lport);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, buf, size, nullptr);
    if (status == VEXA_SUCCESS && branches != nullptr) {
        *branches = vexa_desc_get8(&desc, 17);
    }
    return status;
}

int vexa_query_sched_elem(vexa_hw* hw, uint32_t teid, uint8_t* elem) {
    uint8_t buf[VEXA_SCHED_ELEM_SIZE] = {};
    vexa_put_le32(buf + VEXA_SCHED_ELEM_TEID, teid);
    uint16_t done = 0;
    // The buffer names the TEID and comes back filled in.
    const int status = vexa_aq_sched_elems(hw, VEXA_AQC_GET_SCHED_ELEMS, 1, buf, sizeof(buf), &done);
    if (status != VEXA_SUCCESS || done != 1 || vexa_le32(buf + VEXA_SCHED_ELEM_TEID) != teid) {
        return status != VEXA_SUCCESS ? status : VEXA_ERR_CFG;
    }
    memcpy(elem, buf, sizeof(buf));
    return VEXA_SUCCESS;
}

// Runs once per device: a second call returns at once, because the layer limits are kept in
// hw->sched_res until vexa_sched_cleanup_all. That pointer is set only when the whole record is
// filled in, so a failed call can be repeated.
int vexa_sched_load_layers(vexa_hw* hw) {
    if (hw->sched_res != nullptr) {
        return VEXA_SUCCESS;
    }
    uint8_t* buf = static_cast<uint8_t*>(vexa_heap_alloc(hw, kResSize));
    if (buf == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    memset(buf, 0, kResSize);
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_QUERY_SCHED_RES);
    int status = vexa_osdep_send_aq_cmd(hw, &desc, buf, kResSize, nullptr);
    const uint8_t layers = buf[kResLayersAt];
    // An answer of no layer, or of more than the tree can hold, is not used.
    if (status == VEXA_SUCCESS && (layers < 3 || layers > VEXA_SCHED_MAX_LAYERS)) {
        status = VEXA_ERR_CFG;
    }
    vexa_sched_res* res = nullptr;
    if (status == VEXA_SUCCESS) {
        res = static_cast<vexa_sched_res*>(vexa_heap_alloc(hw, sizeof(vexa_sched_res)));
        status = res != nullptr ? VEXA_SUCCESS : VEXA_ERR_NO_MEMORY;
    }
    if (status == VEXA_SUCCESS) {
        memset(res, 0, sizeof(*res));
        for (vexa_list_node& list : res->rl_prof_list) {
            vexa_init_list_head(&list);
        }
        res->num_layers = layers;
        res->res_word0 = vexa_le16(buf);
        res->res_word4 = vexa_le16(buf + 4);
        res->res_word6 = vexa_le16(buf + 6);
        memcpy(res->layer_info, buf + kResLayerInfoAt, VEXA_SCHED_LAYER_INFO_SIZE * layers);
        // Layer i's limit sits in the record of layer i + 1, so with nine layers the loop fills 0
        // to 7 and layer 8 keeps the 0 from memset: its nodes can have no children.
        for (uint8_t i = 0; i + 1 < layers; ++i) {
            res->max_children[i] =
                vexa_le16(res->layer_info + VEXA_SCHED_LAYER_INFO_SIZE * (i + 1) + kLayerMaxChildrenAt);
        }
        hw->sched_res = res;
    }
    vexa_heap_free(hw, buf);
    return status;
}

// Bits 4 and 5 of the register choose the rate: a value of 0x20 gives index 2 and so 446428571.
uint32_t vexa_sched_read_clock(vexa_hw* hw) {
    hw->sched_clock_freq = kClockRates[(vexa_rd32(hw, VEXA_REG_SCHED_CLOCK) >> 4) & 3];
    return hw->sched_clock_freq;
}

uint8_t vexa_sched_vsi_layer(const vexa_hw* hw) {
    const uint8_t n = _vexa_layers(hw);
    return n == 9 ? 5 : n == 5 ? 3 : _vexa_entry_layer(hw);
}
// Queue groups sit just above the leaves: layer 7 of nine, 3 of five. vexa_sched_load_layers
// refuses fewer than 3 layers, so the subtraction does not wrap once the resources are loaded.
uint8_t vexa_sched_qgroup_layer(const vexa_hw* hw) { return (uint8_t)(_vexa_layers(hw) - 2); }
uint8_t vexa_sched_agg_layer(const vexa_hw* hw) { return _vexa_layers(hw) == 9 ? 3 : _vexa_entry_layer(hw); }

// The nearest aggregator at or above the node wins. 0 means none, so 0 cannot serve as an
// aggregator's id.
uint32_t vexa_sched_node_agg_id(const vexa_sched_node* node) {
    for (const vexa_sched_node* n = node; n != nullptr; n = n->parent) {
        if (n->agg_id != 0) {
            return n->agg_id;
        }
    }
    return 0;
}

vexa_sched_node* vexa_sched_add_child(vexa_port_info* pi, vexa_sched_node* tc_node, vexa_sched_node* parent,
                                      int* status) {
    uint16_t added = 0;
    uint32_t teid = 0;
    *status = _vexa_create_elems(pi, tc_node, parent, (uint8_t)(parent->layer + 1), 1, &added, &teid);
    if (*status != VEXA_SUCCESS || added != 1) {
        *status = *status != VEXA_SUCCESS ? *status : VEXA_ERR_CFG;
        return nullptr;
    }
    return vexa_sched_lookup_teid(parent, teid);
}

void vexa_sched_drop_branch(vexa_port_info* pi, vexa_sched_node* node) {
    // The node and the ancestors it alone kept, down from the entry point; an aggregator's
    // node stays for the aggregator.
    vexa_sched_node* top = node;
    // Climbs while the parent has only this one child, so a VSI alone under a generic node takes
    // that node with it, while a second VSI under the same parent stops the climb. Dropping the
    // topmost node takes the whole branch, and the caller's node pointer is invalid afterwards.
    while (top->parent != nullptr && top->parent->num_children == 1 &&
           top->parent->layer >= _vexa_entry_layer(pi->hw) && _vexa_type(top->parent) == VEXA_SCHED_TYPE_GENERIC &&
           top->parent->agg_id == 0) {
        top = top->parent;
    }
    vexa_sched_drop_node(pi, top);
}

vexa_sched_node* vexa_sched_lookup_teid(vexa_sched_node* start, uint32_t teid) {
    if (start == nullptr) {
        return nullptr;
    }
    if (_vexa_teid(start) == teid) {
        return start;
    }
    if (start->num_children == 0 || start->layer >= VEXA_SCHED_MAX_LAYERS ||
        _vexa_type(start) == VEXA_SCHED_TYPE_LEAF) {
        return nullptr;
    }
    for (uint16_t i = 0; i < start->num_children; ++i) {
        if (_vexa_teid(start->children[i]) == teid) {
            return start->children[i];
        }
    }
    for (uint16_t i = 0; i < start->num_children; ++i) {
        vexa_sched_node* found = vexa_sched_lookup_teid(start->children[i], teid);
        if (found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

// A childless node counts only if it is itself a leaf, so a VSI whose queue-group nodes are all
// empty reports no queue.
bool vexa_sched_is_leaf_present(const vexa_sched_node* node) {
    if (node->num_children == 0) {
        return _vexa_type(node) == VEXA_SCHED_TYPE_LEAF;
    }
    for (uint16_t i = 0; i < node->num_children; ++i) {
        if (vexa_sched_is_leaf_present(node->children[i])) {
            return true;
        }
    }
    return false;
}

bool vexa_sched_is_under(const vexa_sched_node* node, const vexa_sched_node* ancestor) {
    for (const vexa_sched_node* n = node->parent; n != nullptr; n = n->parent) {
        if (n == ancestor) {
            return true;
        }
    }
    return false;
}

// Adds an element that the firmware already has to the software tree. The caller's elem only needs
// the parent's TEID and its own, as the stored copy comes from a query. The checks and the query
// run before the allocation, so a failure leaves the tree unchanged.
int vexa_sched_insert_node(vexa_port_info* pi, uint8_t layer, const uint8_t* elem) {
    vexa_sched_port* sp = _vexa_sp(pi);
    if (sp == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_hw* hw = pi->hw;
    const uint32_t parent_teid = vexa_le32(elem + VEXA_SCHED_ELEM_PARENT);
    vexa_sched_node* parent = vexa_sched_lookup_teid(sp->root, parent_teid);
    if (parent == nullptr) {
        vexa_trace_masked(hw, kSchedTrace, "Parent Node not found for parent_teid=0x%x\n", parent_teid);
        return VEXA_ERR_PARAM;
    }
    const uint16_t room = _vexa_max_children(hw, parent->layer);
    if (parent->children == nullptr || parent->num_children >= room) {
        vexa_trace_masked(hw, kSchedTrace, "Parent (teid = 0x%x) hasn't prepared to have children, aborting\n",
                          parent_teid);
        return VEXA_ERR_PARAM;
    }
    uint8_t stored[VEXA_SCHED_ELEM_SIZE];
    int status = vexa_query_sched_elem(hw, vexa_le32(elem + VEXA_SCHED_ELEM_TEID), stored);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    vexa_sched_node* node = _vexa_new_node(hw, layer);
    if (node == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    memcpy(node->elem, stored, sizeof(stored));
    node->parent = parent;
    node->in_use = 1;
    // Handle and class come from the parent, which is how queue groups and leaves below a VSI node
    // get that VSI's handle.
    node->vsi_handle = parent->vsi_handle;
    node->tc_num = parent->tc_num;
    parent->children[parent->num_children++] = node;
    return VEXA_SUCCESS;
}

void vexa_sched_drop_node(vexa_port_info* pi, vexa_sched_node* node) {
    if (node == nullptr) {
        return;
    }
    vexa_hw* hw = pi->hw;
    while (node->num_children != 0) {
        vexa_sched_drop_node(pi, node->children[0]);
    }
    const uint8_t type = _vexa_type(node);
    // Nodes above the entry layer, the root, traffic classes and leaves are dropped from the
    // software tree only; queue leaves leave the firmware through vexa_aq_dis_lan_txq. The
    // delete's result is not used: the software node goes either way.
    if (node->layer >= _vexa_entry_layer(hw) && type != VEXA_SCHED_TYPE_ROOT && type != VEXA_SCHED_TYPE_TC &&
        type != VEXA_SCHED_TYPE_LEAF && node->parent != nullptr) {
        (void)_vexa_delete_elem(hw, _vexa_teid(node->parent), _vexa_teid(node));
    }
    _vexa_unlink_free(pi, node);
}

vexa_sched_node* vexa_sched_tc_root(vexa_port_info* pi, uint8_t tc) {
    vexa_sched_port* sp = _vexa_sp(pi);
    if (sp == nullptr || sp->root == nullptr) {
        return nullptr;
    }
    // Without a traffic-class layer the root serves class 0 and the other classes have no node, so
    // loops over all classes pass them over.
    if ((pi->port_flags & VEXA_PORT_FLAG_TC_LAYER) == 0) {
        return tc == 0 ? sp->root : nullptr;
    }
    for (uint16_t i = 0; i < sp->root->num_children; ++i) {
        if (sp->root->children[i]->tc_num == tc) {
            return sp->root->children[i];
        }
    }
    return nullptr;
}

vexa_sched_node* vexa_sched_vsi_node(vexa_port_info* pi, vexa_sched_node* tc_node, uint16_t vsi_handle) {
    if (tc_node == nullptr || _vexa_sp(pi) == nullptr) {
        return nullptr;
    }
    // The handle alone is not enough for a match: the node must also lie below the given
    // traffic-class node.
    for (vexa_sched_node* n = *_vexa_sib_head(pi->sched, tc_node->tc_num, vexa_sched_vsi_layer(pi->hw)); n != nullptr;
         n = n->sibling) {
        if (n->vsi_handle == vsi_handle && vexa_sched_is_under(n, tc_node)) {
            return n;
        }
    }
    return nullptr;
}

// Spreads queues over the VSI's queue groups: an empty group is taken at once, otherwise the one
// with the fewest children, the earliest on a tie. With groups of 5, 3 and 3 queues the second is
// chosen. When the VSI node is itself on the queue-group layer it is the only candidate. Null
// means no node of this VSI and owner has room.
vexa_sched_node* vexa_sched_pick_qparent(vexa_port_info* pi, uint16_t vsi_handle, uint8_t tc, uint8_t owner) {
    vexa_hw* hw = pi->hw;
    if (vexa_vsi_ctx_of_handle(hw, vsi_handle) == nullptr) {
        return nullptr;
    }
    vexa_sched_node* vsi_node = vexa_sched_vsi_node(pi, vexa_sched_tc_root(pi, tc), vsi_handle);
    if (vsi_node == nullptr) {
        return nullptr;
    }
    const uint8_t qlayer = vexa_sched_qgroup_layer(hw);
    const uint16_t room = _vexa_max_children(hw, qlayer);
    if (vsi_node->layer == qlayer) {
        return vsi_node->num_children < room ? vsi_node : nullptr;
    }
    vexa_sched_node* best = nullptr;
    for (vexa_sched_node* n = *_vexa_sib_head(pi->sched, tc, qlayer); n != nullptr; n = n->sibling) {
        if (!vexa_sched_is_under(n, vsi_node) || n->owner != owner || n->vsi_handle != vsi_handle ||
            n->num_children >= room) {
            continue;
        }
        if (n->num_children == 0) {
            return n;
        }
        if (best == nullptr || n->num_children < best->num_children) {
            best = n;
        }
    }
    return best;
}

// Builds the port's tree from the firmware's default topology, then takes the default VSI's branch
// out of it so that later VSIs start from the traffic classes. A port that already has a tree gets
// a new one. Until the state is set to ready near the end, the calls that configure VSIs and
// queues refuse the port.
int vexa_sched_init_port(vexa_port_info* pi) {
    if (pi == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_hw* hw = pi->hw;
    if (hw->sched_res == nullptr) {
        return VEXA_SUCCESS;  // no scheduler resources: no tree
    }
    if (pi->sched != nullptr) {
        vexa_sched_free_port(pi);
    }
    uint8_t* buf = static_cast<uint8_t*>(vexa_heap_alloc(hw, VEXA_SCHED_TOPO_BUF_SIZE));
    vexa_sched_port* sp = static_cast<vexa_sched_port*>(vexa_heap_alloc(hw, sizeof(vexa_sched_port)));
    if (buf == nullptr || sp == nullptr) {
        vexa_heap_free(hw, buf);
        vexa_heap_free(hw, sp);
        return VEXA_ERR_NO_MEMORY;
    }
    memset(buf, 0, VEXA_SCHED_TOPO_BUF_SIZE);
    memset(sp, 0, sizeof(*sp));
    uint8_t branches = 0;
    int status = vexa_aq_get_dflt_topo(hw, pi->lport, buf, VEXA_SCHED_TOPO_BUF_SIZE, &branches);
    const uint16_t elems = vexa_le16(buf + kBranchCountAt);
    if (status == VEXA_SUCCESS && (branches < 1 || branches > VEXA_SCHED_MAX_BRANCHES)) {
        vexa_trace_masked(hw, kSchedTrace, "num_branches unexpected %d\n", (int)branches);
        status = VEXA_ERR_PARAM;
    } else if (status == VEXA_SUCCESS && (elems < 1 || elems > VEXA_SCHED_MAX_LAYERS)) {
        vexa_trace_masked(hw, kSchedTrace, "num_elems unexpected %d\n", (int)elems);
        status = VEXA_ERR_PARAM;
    }
    if (status != VEXA_SUCCESS) {
        vexa_heap_free(hw, buf);
        vexa_heap_free(hw, sp);
        return status;
    }
    // Set before the nodes are added, because vexa_sched_insert_node reaches the root through
    // pi->sched.
    pi->sched = sp;
    const uint8_t* first = buf + kBranchHeader;
    const uint8_t* last = first + VEXA_SCHED_ELEM_SIZE * (elems - 1u);
    // A leaf at the end is skipped so that last_node_teid names the node before it: of nine
    // elements, the eighth.
    if (elems > 2 && last[VEXA_SCHED_ELEM_TYPE] == VEXA_SCHED_TYPE_LEAF) {
        last -= VEXA_SCHED_ELEM_SIZE;
    }
    sp->last_node_teid = vexa_le32(last + VEXA_SCHED_ELEM_TEID);
    sp->root = _vexa_new_node(hw, 0);
    if (sp->root == nullptr) {
        status = VEXA_ERR_NO_MEMORY;
    } else {
        memcpy(sp->root->elem, first, VEXA_SCHED_ELEM_SIZE);
    }
    for (uint8_t b = 0; status == VEXA_SUCCESS && b < branches; ++b) {
        const uint8_t* branch = buf + VEXA_SCHED_BRANCH_SIZE * b;
        const uint16_t count = vexa_le16(branch + kBranchCountAt);
        if (count > VEXA_SCHED_MAX_LAYERS || count > _vexa_layers(hw)) {
            status = VEXA_ERR_PARAM;
            break;
        }
        // Element j of a branch is its node on layer j. The loop starts at 1 because element 0 is
        // the root, made above. The order matters: vexa_sched_insert_node needs the parent in the
        // tree already.
        for (uint8_t j = 1; status == VEXA_SUCCESS && j < count; ++j) {
            const uint8_t* e = branch + kBranchHeader + VEXA_SCHED_ELEM_SIZE * j;
            if (e[VEXA_SCHED_ELEM_TYPE] == VEXA_SCHED_TYPE_ENTRY_POINT) {
                // This layer becomes the topmost one that software changes: _vexa_fill_layer
                // refuses to build above it, and vexa_sched_drop_node deletes nothing above it in
                // the firmware.
                hw->sched_res->sw_entry_layer = j;
            } else if (e[VEXA_SCHED_ELEM_TYPE] == VEXA_SCHED_TYPE_TC) {
                pi->port_flags |= VEXA_PORT_FLAG_TC_LAYER;
            }
            // A node two branches share is there already.
            if (vexa_sched_lookup_teid(sp->root, vexa_le32(e + VEXA_SCHED_ELEM_TEID)) == nullptr) {
                status = vexa_sched_insert_node(pi, j, e);
            }
        }
    }
    vexa_heap_free(hw, buf);
    if (status == VEXA_SUCCESS) {
        // Traffic classes by the order of the root's children.
        for (uint16_t i = 0; sp->root != nullptr && i < sp->root->num_children; ++i) {
            sp->root->children[i]->tc_num = (uint8_t)i;
        }
        // The default VSI's branch goes: its leaf, then the first node at or below the entry
        // point that is neither root nor traffic class.
        vexa_sched_node* n = sp->root;
        while (n->num_children != 0) {
            n = n->children[0];
        }
        // vexa_sched_drop_node sends no firmware delete for a leaf, so this one is deleted by hand
        // first. It leaves the software tree only if the firmware agreed.
        if (_vexa_type(n) == VEXA_SCHED_TYPE_LEAF && n->parent != nullptr &&
            _vexa_delete_elem(hw, _vexa_teid(n->parent), _vexa_teid(n)) == VEXA_SUCCESS) {
            _vexa_unlink_free(pi, n);
        }
        for (n = sp->root; n != nullptr; n = n->num_children != 0 ? n->children[0] : nullptr) {
            const uint8_t type = _vexa_type(n);
            if (n->layer >= _vexa_entry_layer(hw) && (type == VEXA_SCHED_TYPE_UNDEFINED || type > VEXA_SCHED_TYPE_TC)) {
                vexa_sched_drop_node(pi, n);
                // The drop freed n and its subtree, so the loop must not read n again.
                break;
            }
        }
        sp->state = VEXA_SCHED_PORT_READY;
        vexa_init_lock(&sp->lock);
    } else {
        vexa_sched_free_port(pi);
    }
    return status;
}

// max_lanqs is read for each class that has a node, also for classes off in tc_bitmap, so it needs
// VEXA_MAX_TRAFFIC_CLASS entries. A class without a node is passed over even if its bit is set.
// The first failure ends the loop, and classes set up before it stay.
int vexa_cfg_vsi_lan(vexa_port_info* pi, uint16_t vsi_handle, uint8_t tc_bitmap, const uint16_t* max_lanqs) {
    vexa_sched_port* sp = _vexa_sp(pi);
    if (sp == nullptr || sp->state != VEXA_SCHED_PORT_READY) {
        return VEXA_ERR_CFG;
    }
    if (!vexa_vsi_handle_valid(pi->hw, vsi_handle)) {
        return VEXA_ERR_PARAM;
    }
    vexa_acquire_lock(&sp->lock);
    int status = VEXA_SUCCESS;
    for (uint8_t tc = 0; status == VEXA_SUCCESS && tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
        if (vexa_sched_tc_root(pi, tc) != nullptr) {
            status = _vexa_setup_vsi(pi, vsi_handle, tc, max_lanqs[tc], (tc_bitmap & (1u << tc)) != 0);
        }
    }
    vexa_release_lock(&sp->lock);
    return status;
}

// Adds one transmit queue: picks the parent node, has the firmware create the queue, then puts the
// returned TEID into the software tree and the queue's entry. buf is the command buffer itself:
// the parent's TEID and the scheduler data are written here, while the rest, such as the queue id,
// comes from the caller.
int vexa_enable_vsi_txq(vexa_port_info* pi, uint16_t vsi_handle, uint8_t tc, uint16_t q_handle, uint8_t num_groups,
                        uint8_t* buf, uint16_t buf_size) {
    vexa_sched_port* sp = _vexa_sp(pi);
    if (sp == nullptr || sp->state != VEXA_SCHED_PORT_READY) {
        return VEXA_ERR_CFG;
    }
    // A call carries one group with at most one queue: the size must cover vexa_txq_group_size(1),
    // and byte 4 must not be above 1.
    if (num_groups > 1 || buf == nullptr || buf_size < vexa_txq_group_size(1) || buf[4] > 1) {
        return VEXA_ERR_MAX_LIMIT;
    }
    vexa_hw* hw = pi->hw;
    if (!vexa_vsi_handle_valid(hw, vsi_handle)) {
        return VEXA_ERR_PARAM;
    }
    vexa_acquire_lock(&sp->lock);
    int status = VEXA_SUCCESS;
    vexa_lan_q_entry* entry = vexa_get_lan_q_entry(hw, vsi_handle, tc, q_handle);
    vexa_sched_node* parent =
        entry != nullptr ? vexa_sched_pick_qparent(pi, vsi_handle, tc, VEXA_SCHED_OWNER_LAN) : nullptr;
    if (entry == nullptr) {
        vexa_trace_masked(hw, kSchedTrace, "Enaq: invalid queue handle %d\n", (int)q_handle);
        status = VEXA_ERR_PARAM;
    } else if (parent == nullptr) {
        status = VEXA_ERR_PARAM;
    }
    uint8_t* q = buf + VEXA_TXQ_GROUP_HEADER;
    if (status == VEXA_SUCCESS) {
        vexa_put_le32(buf, _vexa_teid(parent));
        // The queue entry holds the element without its first eight bytes, so each element offset
        // is used less 8.
        uint8_t* data = q + VEXA_TXQ_ENTRY_ELEMENT;
        memset(data, 0, VEXA_SCHED_ELEM_SIZE - 8);
        data[1] = VEXA_SCHED_DFLT_VALID;
        vexa_put_le16(data + (VEXA_SCHED_ELEM_CIR_WEIGHT - 8), VEXA_SCHED_DFLT_WEIGHT);
        vexa_put_le16(data + (VEXA_SCHED_ELEM_EIR_WEIGHT - 8), VEXA_SCHED_DFLT_WEIGHT);
        status = vexa_aq_add_lan_txq(hw, num_groups, buf, buf_size);
        if (status != VEXA_SUCCESS) {
            vexa_trace_masked(hw, kSchedTrace, "enable queue %d failed %d\n", (int)vexa_le16(q + VEXA_TXQ_ENTRY_ID),
                              (int)hw->adminq.last_fw_status);
        }
    }
    if (status == VEXA_SUCCESS) {
        const uint32_t teid = vexa_le32(q + VEXA_TXQ_ENTRY_TEID);
        uint8_t elem[VEXA_SCHED_ELEM_SIZE] = {};
        vexa_put_le32(elem + VEXA_SCHED_ELEM_PARENT, _vexa_teid(parent));
        vexa_put_le32(elem + VEXA_SCHED_ELEM_TEID, teid);
        elem[VEXA_SCHED_ELEM_TYPE] = VEXA_SCHED_TYPE_LEAF;
        status = vexa_sched_insert_node(pi, (uint8_t)(_vexa_layers(hw) - 1), elem);
        if (status == VEXA_SUCCESS) {
            // Storing the handle makes the slot match in vexa_disable_vsi_txq, which compares it
            // before it touches the queue.
            entry->q_handle = q_handle;
            entry->q_teid = teid;
            // The limits the queue had come back with it.
            status = vexa_replay_queue_limits(pi, &entry->bw, teid);
        } else {
            // The software tree has no place for the leaf: the queue goes out of the firmware.
            uint8_t dis[vexa_dis_txq_group_size(1)] = {};
            vexa_put_le32(dis, _vexa_teid(parent));
            dis[4] = 1;
            memcpy(dis + 6, q + VEXA_TXQ_ENTRY_ID, 2);
            (void)vexa_aq_dis_lan_txq(hw, 1, dis, sizeof(dis), VEXA_DIS_TXQ_RESET_NONE, 0);
        }
    }
    vexa_release_lock(&sp->lock);
    return status;
}

// Disables the queues one command at a time. Queues that are not in the tree, or whose entry does
// not match, are skipped. The result is that of the last command sent, or VEXA_ERR_DOES_NOT_EXIST
// if none was: with three queues and the second unknown, the third decides. A failed command ends
// the loop, and queues already disabled stay so.
int vexa_disable_vsi_txq(vexa_port_info* pi, uint8_t num_queues, const uint16_t* q_handles, const uint16_t* q_ids,
                         const uint32_t* q_teids, uint8_t reset_source, uint16_t vmvf_num, uint16_t vsi_handle,
                         uint8_t tc) {
    vexa_sched_port* sp = _vexa_sp(pi);
    if (sp == nullptr || sp->state != VEXA_SCHED_PORT_READY) {
        return VEXA_ERR_CFG;
    }
    vexa_hw* hw = pi->hw;
    // A count of zero is valid only with a reset source; the bare command is then sent without the
    // lock, since the tree is not touched.
    if (num_queues == 0) {
        return reset_source != VEXA_DIS_TXQ_RESET_NONE ? vexa_aq_dis_lan_txq(hw, 0, nullptr, 0, reset_source, vmvf_num)
                                                       : VEXA_ERR_CFG;
    }
    vexa_acquire_lock(&sp->lock);
    int status = VEXA_ERR_DOES_NOT_EXIST;
    for (uint8_t i = 0; i < num_queues; ++i) {
        vexa_sched_node* node = vexa_sched_lookup_teid(sp->root, q_teids[i]);
        if (node == nullptr) {
            continue;
        }
        vexa_lan_q_entry* entry = vexa_get_lan_q_entry(hw, vsi_handle, tc, q_handles[i]);
        if (entry == nullptr) {
            vexa_trace_masked(hw, kSchedTrace, "invalid queue handle%d\n", (int)q_handles[i]);
            continue;
        }
        if (entry->q_handle != q_handles[i]) {
            vexa_trace_masked(hw, kSchedTrace, "Err:handles %d %d\n", (int)entry->q_handle, (int)q_handles[i]);
            continue;
        }
        uint8_t dis[vexa_dis_txq_group_size(1)] = {};
        vexa_put_le32(dis, vexa_le32(node->elem + VEXA_SCHED_ELEM_PARENT));
        dis[4] = 1;
        vexa_put_le16(dis + 6, q_ids[i]);
        status = vexa_aq_dis_lan_txq(hw, 1, dis, sizeof(dis), reset_source, vmvf_num);
        if (status != VEXA_SUCCESS) {
            break;
        }
        // The leaf goes only after the firmware has accepted the command, so a failure leaves the
        // leaf and the entry in place.
        _vexa_unlink_free(pi, node);
        entry->q_handle = VEXA_SCHED_NO_QUEUE;
    }
    vexa_release_lock(&sp->lock);
    return status;
}

// Queues must be disabled with vexa_disable_vsi_txq first, or the result is VEXA_ERR_IN_USE. A
// class the VSI is not in is passed over, so removing a VSI twice succeeds as long as its context
// exists.
int vexa_rm_vsi_lan_cfg(vexa_port_info* pi, uint16_t vsi_handle) {
    vexa_sched_port* sp = _vexa_sp(pi);
    if (sp == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_hw* hw = pi->hw;
    vexa_trace_masked(hw, kSchedTrace, "removing VSI %d\n", (int)vsi_handle);
    vexa_vsi_ctx* ctx = vexa_vsi_ctx_of_handle(hw, vsi_handle);
    if (!vexa_vsi_handle_valid(hw, vsi_handle) || ctx == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_acquire_lock(&sp->lock);
    int status = VEXA_SUCCESS;
    // First every class is checked: a class with queue leaves keeps everything as it is.
    for (uint8_t tc = 0; tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
        vexa_sched_node* vsi_node = vexa_sched_vsi_node(pi, vexa_sched_tc_root(pi, tc), vsi_handle);
        if (vsi_node != nullptr && vexa_sched_is_leaf_present(vsi_node)) {
            vexa_trace_masked(hw, kSchedTrace, "VSI has leaf nodes in TC %d\n", (int)tc);
            status = VEXA_ERR_IN_USE;
            break;
        }
    }
    for (uint8_t tc = 0; status == VEXA_SUCCESS && tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
        vexa_sched_node* vsi_node = vexa_sched_vsi_node(pi, vexa_sched_tc_root(pi, tc), vsi_handle);
        if (vsi_node == nullptr) {
            continue;
        }
        // The index moves on only past a child that stays, since a drop shifts the next child into
        // place i.
        for (uint16_t i = 0; i < vsi_node->num_children;) {
            if (vsi_node->children[i]->owner == VEXA_SCHED_OWNER_LAN) {
                vexa_sched_drop_node(pi, vsi_node->children[i]);
            } else {
                ++i;
            }
        }
        if (vsi_node->num_children == 0) {
            vexa_sched_drop_branch(pi, vsi_node);
            vexa_sched_forget_agg_vsi(hw, vsi_handle, tc);
        }
        // Queue handles of this class are refused from now on; the entry array itself is not freed
        // here, and a later growth in _vexa_setup_vsi replaces it.
        ctx->num_lan_q_entries[tc] = 0;
    }
    vexa_release_lock(&sp->lock);
    return status;
}

void vexa_sched_free_port(vexa_port_info* pi) {
    vexa_sched_port* sp = _vexa_sp(pi);
    if (sp == nullptr) {
        return;
    }
    sp->state = 0;
    if ((pi->port_flags & VEXA_PORT_FLAG_KEEP_PROFILES) == 0 || !pi->hw->qrkm_mode) {
        vexa_sched_release_all_profiles(pi->hw, true);
    }
    // The software tree only: the firmware's tree stays as it is until its reset.
    while (sp->root != nullptr) {
        // Each round walks to the deepest last child, so the node freed has no children, and
        // taking the last child means nothing moves in its parent's array. Freeing the root clears
        // sp->root, which ends the loop.
        vexa_sched_node* n = sp->root;
        while (n->num_children != 0) {
            n = n->children[n->num_children - 1];
        }
        _vexa_unlink_free(pi, n);
    }
    vexa_destroy_lock(&sp->lock);
    vexa_heap_free(pi->hw, sp);
    pi->sched = nullptr;
}

// The ports go first, while hw->sched_res and its profile lists still exist. Clearing that pointer
// at the end lets a later vexa_sched_load_layers query the firmware again. The port records
// themselves are not freed here.
void vexa_sched_cleanup_all(vexa_hw* hw) {
    if (hw == nullptr) {
        return;
    }
    if (hw->port_info != nullptr) {
        const uint32_t ports = hw->switch_mode ? VEXA_MAX_PORTS : 1;
        for (uint32_t i = 0; i < ports; ++i) {
            vexa_sched_free_port(&hw->port_info[i]);
        }
    }
    vexa_sched_free_aggs(hw);
    vexa_heap_free(hw, hw->sched_res);
    hw->sched_res = nullptr;
}
