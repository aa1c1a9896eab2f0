// The command windows of the simulated Tqk/Vqh adapter.
#include "model/parvox/parvox_command_window.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace hostsim::parvox {

using namespace hostsim::admin;

namespace {

constexpr uint64_t kNsPerMs = 1000000ull;

// The index counts dwords from the area's base: base + 0x14 gives 5, and so do the three byte
// offsets after it. It is left untouched when the offset lies outside.
bool inside(uint32_t offset, uint32_t base, uint32_t bytes, uint32_t* index) {
    if (offset < base || offset >= base + bytes) {
        return false;
    }
    *index = (offset - base) / 4;
    return true;
}

// No two areas of a window share a register.
constexpr bool apart(uint32_t a, uint32_t aBytes, uint32_t b, uint32_t bBytes) { return a + aBytes <= b || b + bBytes <= a; }
// Control and enable are the one pair not compared, because a layout may put both in the same
// register; readRegister() then merges the enable bit into control.
constexpr bool areasApart(const CommandWindowLayout& l) {
    return apart(l.buffer, kWindowBufferBytes, l.descriptor, 32) && apart(l.buffer, kWindowBufferBytes, l.secondArea, 32) &&
           apart(l.buffer, kWindowBufferBytes, l.control, 4) && apart(l.buffer, kWindowBufferBytes, l.enable, 4) &&
           apart(l.descriptor, 32, l.secondArea, 32) && apart(l.descriptor, 32, l.control, 4) &&
           apart(l.secondArea, 32, l.control, 4) && apart(l.descriptor, 32, l.enable, 4) &&
           apart(l.secondArea, 32, l.enable, 4);
}
static_assert(areasApart(kNormalWindow) && areasApart(kToolsWindow), "a window's areas do not overlap");

// The span of a window's registers: its lowest offset and its length in bytes.
struct AreaSpan {
    uint32_t from;
    uint32_t bytes;
};
// The smallest single range around all areas. It may take in gaps between them, so an offset
// inside the span still has to be matched against each area.
constexpr AreaSpan areasSpan(std::initializer_list<AreaSpan> areas) {
    uint32_t from = UINT32_MAX;
    uint32_t end = 0;
    for (const AreaSpan& a : areas) {
        from = std::min(from, a.from);
        end = std::max(end, a.from + a.bytes);
    }
    return {from, end - from};
}
constexpr AreaSpan windowRegistersSpan(const CommandWindowLayout& l) {
    return areasSpan({{l.control, 4}, {l.enable, 4}, {l.descriptor, 32}, {l.secondArea, 32}});
}
constexpr AreaSpan windowSpan(const CommandWindowLayout& l) {
    const AreaSpan registers = windowRegistersSpan(l);
    return areasSpan({registers, {l.buffer, kWindowBufferBytes}});
}

}  // namespace

CommandWindow::CommandWindow(const CommandWindowLayout& layout, WindowHost host, Firmware& firmware,
                             uint32_t* sharedDescriptor)
    : layout_(layout),
      host_(std::move(host)),
      firmware_(firmware),
      descriptor_(sharedDescriptor != nullptr ? sharedDescriptor : ownDescriptor_.data()) {
    const AreaSpan registers = windowRegistersSpan(layout);
    const AreaSpan window = windowSpan(layout);
    registersFrom_ = registers.from;
    registersBytes_ = registers.bytes;
    windowFrom_ = window.from;
    windowBytes_ = window.bytes;
    // Shared dwords may already hold an owner word and stamp left by another process, so
    // construction clears only a descriptor of the window's own.
    if (sharedDescriptor == nullptr) {
        reset();
    }
}

void CommandWindow::reset() {
    std::fill(descriptor_, descriptor_ + kWindowDescriptorDwords, 0);
    second_.fill(0);
    buffer_.fill(0);
    control_ = 0;
    // Without a due time finishLate() does nothing, so a late answer still outstanding is dropped
    // here.
    dueNs_.reset();
    // Has to follow the fill, which would otherwise wipe the free mark again.
    if (host_.keepsOwnerStamp) {
        descriptor_[0] = kOwnerFree;
    }
}

bool CommandWindow::readRegister(uint32_t offset, uint32_t* value) {
    uint32_t i = 0;
    if (offset == layout_.control) {
        // The enable bit is never served from control_; it is asked of the host at each read, and
        // only where the layout places it in this register.
        uint32_t v = control_ & ~kControlEnabled;
        if (layout_.enable == layout_.control && host_.enabled()) {
            v |= kControlEnabled;
        }
        // The host is asked only while no command of this window is pending. The borrowed busy
        // state hides the area bits in this one value; control_ is unchanged, so they show again
        // at a later idle read.
        if ((v & kControlPending) == 0 && host_.takeBusy()) {
            v = (v & kControlEnabled) | kControlPending;  // another agent's command runs
        }
        *value = v;
    } else if (offset == layout_.enable) {
        *value = host_.enabled() ? kControlEnabled : 0;
    } else if (inside(offset, layout_.descriptor, 32, &i)) {
        *value = descriptor_[i];
    } else if (inside(offset, layout_.secondArea, 32, &i)) {
        *value = second_[i];
    } else {
        return false;
    }
    return true;
}

bool CommandWindow::writeRegister(uint32_t offset, uint32_t value) {
    uint32_t i = 0;
    if (offset == layout_.control) {
        // Decided before control_ is overwritten, since only the change of the pending bit from 0
        // to 1 starts a command. Writing it again while a command is pending does not run the
        // command twice.
        const bool starting = (value & kControlPending) != 0 && (control_ & kControlPending) == 0;
        control_ = value & (kControlPending | kControlFirstArea | kControlSecondArea);
        if (starting) {
            start();
        }
    } else if (offset == layout_.enable) {
        // the firmware's own: a write does not stick
    } else if (inside(offset, layout_.descriptor, 32, &i)) {
        descriptor_[i] = value;
    } else if (inside(offset, layout_.secondArea, 32, &i)) {
        second_[i] = value;
    } else if (inside(offset, layout_.buffer, kWindowBufferBytes, &i)) {
        buffer_[i] = value;
    } else {
        return false;
    }
    return true;
}

void CommandWindow::postAnswer(const Descriptor& d, uint32_t* area) {
    for (uint32_t i = 0; i < kWindowDescriptorDwords; ++i) {
        // The stamp is spared only in the descriptor; the second area receives all eight dwords,
        // this one included.
        if (area == descriptor_ && host_.keepsOwnerStamp && i == kOwnerStampDword) {
            continue;  // the owner's stamp: no answer touches it
        }
        area[i] = d.u32(i * 4);
    }
}

void CommandWindow::postBuffer(const std::vector<uint8_t>& data) {
    if (data.empty()) {
        return;  // an answer of no bytes leaves the buffer as it is
    }
    std::vector<uint8_t> padded(data);
    // Rounded up to whole dwords: 5 bytes become 8, the last three 0xFF. Buffer bytes beyond that
    // keep what they held before.
    padded.resize((data.size() + 3) & ~size_t{3}, 0xFF);
    memcpy(buffer_.data(), padded.data(), std::min(padded.size(), sizeof(buffer_)));
}

// Runs the command in the descriptor, with writeRegister() having already set the pending bit. It
// ends in one of three ways: pending for good, answered at once in the descriptor, or acknowledged
// with the answer kept for finishLate().
void CommandWindow::start() {
    if (!host_.enabled() || host_.noAnswer()) {
        return;  // taken, never answered: the pending bit stays
    }
    Descriptor d;
    for (uint32_t i = 0; i < kWindowDescriptorDwords; ++i) {
        d.set32(i * 4, descriptor_[i]);
    }
    std::vector<uint8_t> data;
    Answer answer;
    // Checked before the copy below, which would otherwise read past buffer_. The refusal is built
    // here without running the firmware and is posted like a short answer.
    if ((d.flags() & kFlagBuffer) != 0 && d.dataLength() > kWindowBufferBytes) {
        d.set16(0, (uint16_t)(d.flags() | kFlagDone | kFlagComplete | kFlagError));
        d.set16(6, kRcInvalid);  // more than the window holds
    } else {
        // Without the buffer flag the firmware gets no data, whatever an earlier command left in
        // the buffer.
        if ((d.flags() & kFlagBuffer) != 0) {
            data.resize(d.dataLength());
            memcpy(data.data(), buffer_.data(), data.size());
        }
        answer = firmware_.execute(d, data);
    }
    if (answer.never) {
        control_ |= kControlPending;  // power went away under the command: no answer comes
        return;
    }
    if (answer.late) {
        // Acknowledged: the command as taken stays in the descriptor; the answer comes later.
        control_ = (control_ & ~kControlSecondArea) | kControlPending | kControlFirstArea;
        lateAnswer_ = d;
        // Empty data makes finishLate() leave the buffer alone, so a command that returns none
        // does not disturb it.
        lateData_ = answer.returnsData ? data : std::vector<uint8_t>{};
        // At 5,000,000 ns a cost of 20 ms makes the answer due at 25,000,000 ns.
        dueNs_ = host_.nowNs() + answer.costMs * kNsPerMs;
        // A command whose cost is zero is already due, so its answer is posted before the starting
        // write returns.
        finishLate();
        return;
    }
    postAnswer(d, descriptor_);
    if (answer.returnsData) {
        postBuffer(data);
    }
    // The second area bit is cleared as well, so that one left from an earlier late command does
    // not point at an old answer.
    control_ = (control_ & ~(kControlPending | kControlSecondArea)) | kControlFirstArea;
}

// No timer drives this: read() and write() call it first, so a late answer appears at the first
// access at or after its due time, and that access already sees it.
void CommandWindow::finishLate() {
    if (!dueNs_ || host_.nowNs() < *dueNs_) {
        return;
    }
    // Cleared so that the answer is posted once and later accesses skip this call.
    dueNs_.reset();
    postAnswer(lateAnswer_, second_.data());
    if (!lateData_.empty()) {
        postBuffer(lateData_);
    }
    // The first area bit from the acknowledgement stays, so a finished late command shows both
    // area bits with pending clear.
    control_ = (control_ & ~kControlPending) | kControlSecondArea;
}

}  // namespace hostsim::parvox
