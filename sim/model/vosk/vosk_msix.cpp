/*
 * Turns register writes and raised causes into MSI-X messages for one function. Extended causes
 * collect in eicr_; raiseExtended picks the vectors for those enabled in eims_, and fire checks
 * the capability and the vector's mask before it sends the entry's message or sets a pending bit.
 * writeWindow calls fire again when a pending vector is unmasked. The Ivar routing goes from
 * legacyCauses straight to fire and leaves eicr_ alone.
 */
#include "model/vosk/vosk_msix.h"

#include "host/host.h"
#include "model/function.h"
#include "model/msix_message.h"
#include "model/vosk/vosk_identity.h"

namespace hostsim::vosk {

namespace {

constexpr uint32_t kRegIvar = 0x000E4;
constexpr uint32_t kRegGpie = 0x01514;
constexpr uint32_t kRegEics = 0x01520;
constexpr uint32_t kRegEims = 0x01524;
constexpr uint32_t kRegEimc = 0x01528;
constexpr uint32_t kRegEiac = 0x0152C;
constexpr uint32_t kRegEicr = 0x01580;
constexpr uint32_t kRegVectorBitmap = 0x01600;  // + 4 n
constexpr uint32_t kRegPbacl = 0x05B68;

constexpr uint32_t kGpieMultipleVectors = 1u << 4;
constexpr uint32_t kEicrOtherCause = 1u << 31;  // an ICR cause, on the bitmap routing

// gql's IVAR: five 4-bit fields for ICR causes 20 to 24, bit 3 the field's valid bit.
constexpr uint32_t kIvarFirstCause = 20;
constexpr uint32_t kIvarFields = 5;
constexpr uint32_t kIvarValid = 0x8;
constexpr uint32_t kIvarVectorMask = 0x7;

constexpr uint32_t kMsixCapability = 0x70;
// PCI puts the 16-bit Message Control word in the upper half of the capability's first dword, so
// its bits 15 and 14 are bits 31 and 30 here.
constexpr uint32_t kMsixEnable = 1u << 31;
constexpr uint32_t kMsixFunctionMask = 1u << 30;
constexpr uint32_t kVectorMasked = 1u << 0;
constexpr uint32_t kPendingOffset = 0x2000;
constexpr uint32_t kVectorControlWord = 3;

}  // namespace

Msix::Routing msixRoutingOf(uint32_t adapterMacType) {
    if (adapterMacType == 31) {
        return Msix::Routing::Ivar;
    }
    if (adapterMacType == 63) {
        return Msix::Routing::Bitmap;
    }
    return adapterMacType >= 64 ? Msix::Routing::Direct : Msix::Routing::None;
}

// The lower bound is tested first so that the subtraction cannot wrap. readWindow and writeWindow
// subtract without a test and need an offset that passed here.
bool Msix::inWindow(uint32_t offset) { return offset >= kRegisterWindow && offset - kRegisterWindow < kMsixWindow; }

bool Msix::readWindow(uint32_t offset, uint32_t* value) const {
    const uint32_t at = offset - kRegisterWindow;
    if (at < table_.size() * 4) {
        *value = table_[at / 4];
        return true;
    }
    if (at >= kPendingOffset && at - kPendingOffset < pending_.size() * 4) {
        *value = pending_[(at - kPendingOffset) / 4];
        return true;
    }
    *value = 0;  // the rest of the window reads as zero
    return true;
}

void Msix::writeWindow(Function& function, uint32_t offset, uint32_t value) {
    const uint32_t at = offset - kRegisterWindow;
    if (at >= table_.size() * 4) {
        return;  // the pending bits and the rest are read-only
    }
    const uint32_t word = at / 4;
    table_[word] = value;
    // A write at window offset 0x1C is word 7: vector 1, control word, pending bit 0x2. The word
    // is stored before fire runs, since fire reads the mask from table_ and would set the pending
    // bit again if it still saw the old value.
    const uint32_t vector = word / kWordsPerEntry;
    const uint32_t pendingBit = 1u << (vector % 32);
    if (word % kWordsPerEntry == kVectorControlWord && (value & kVectorMasked) == 0 &&
        (pending_[vector / 32] & pendingBit) != 0) {
        pending_[vector / 32] &= ~pendingBit;
        fire(function, vector, causesOf(vector));
    }
}

bool Msix::read(uint32_t offset, uint32_t* value) {
    if (routing_ == Routing::Ivar) {
        if (offset != kRegIvar) {
            return false;
        }
        *value = ivar_;
        return true;
    }
    if (routing_ == Routing::None) {
        return false;
    }
    switch (offset) {
    case kRegEicr:
        *value = eicr_;
        eicr_ = 0;  // a read clears the causes
        return true;
    case kRegEics: *value = 0; return true;
    case kRegEims: *value = eims_; return true;
    case kRegEimc: *value = 0; return true;
    case kRegEiac: *value = eiac_; return true;
    default: break;
    }
    if (routing_ == Routing::Direct && offset == kRegGpie) {
        *value = gpie_;
        return true;
    }
    if (routing_ == Routing::Direct && offset == kRegPbacl) {
        *value = pending_[0];
        return true;
    }
    if (routing_ == Routing::Bitmap && offset >= kRegVectorBitmap && offset < kRegVectorBitmap + 4 * kBitmapRegisters) {
        *value = bitmap_[(offset - kRegVectorBitmap) / 4];
        return true;
    }
    return false;
}

bool Msix::write(Function& function, uint32_t offset, uint32_t value) {
    if (routing_ == Routing::Ivar) {
        if (offset != kRegIvar) {
            return false;
        }
        ivar_ = value;
        return true;
    }
    if (routing_ == Routing::None) {
        return false;
    }
    switch (offset) {
    case kRegEicr: eicr_ &= ~value; return true;
    case kRegEics: raiseExtended(function, value); return true;
    case kRegEims: {
        // The old mask keeps causes that were already enabled from being sent again: with EIMS 0x1
        // and EICR 0x3, writing 0x3 raises just 0x2.
        const uint32_t before = eims_;
        eims_ |= value;
        // Causes that were waiting for their enable go out now.
        if ((eicr_ & eims_ & ~before) != 0) {
            raiseExtended(function, eicr_ & eims_ & ~before);
        }
        return true;
    }
    case kRegEimc: eims_ &= ~value; return true;
    case kRegEiac: eiac_ = value; return true;
    default: break;
    }
    if (routing_ == Routing::Direct && offset == kRegGpie) {
        gpie_ = value;
        return true;
    }
    if (routing_ == Routing::Direct && offset == kRegPbacl) {
        return true;  // read-only
    }
    if (routing_ == Routing::Bitmap && offset >= kRegVectorBitmap && offset < kRegVectorBitmap + 4 * kBitmapRegisters) {
        bitmap_[(offset - kRegVectorBitmap) / 4] = value;
        return true;
    }
    return false;
}

// Bitmap folds the fresh causes into EICR bit 31, which EIMS must enable as well; Ivar looks up a
// vector for each cause; the other routings send nothing.
void Msix::legacyCauses(Function& function, uint32_t enabled, uint32_t raised) {
    const uint32_t fresh = enabled & raised;
    if (fresh == 0) {
        return;
    }
    if (routing_ == Routing::Bitmap) {
        raiseExtended(function, kEicrOtherCause);
        return;
    }
    if (routing_ != Routing::Ivar) {
        return;
    }
    for (uint32_t field = 0; field < kIvarFields; ++field) {
        // With IVAR 0xA0, field 1 holds 0xA, the valid bit plus vector 2, so cause 21 fires vector
        // 2. The causes argument is 0 because this routing keeps none in EICR.
        const uint32_t nibble = (ivar_ >> (4 * field)) & 0xF;
        if ((fresh & (1u << (kIvarFirstCause + field))) != 0 && (nibble & kIvarValid) != 0) {
            fire(function, nibble & kIvarVectorMask, 0);
        }
    }
}

void Msix::reset() {
    pending_ = {};
    bitmap_ = {};
    ivar_ = eicr_ = eims_ = eiac_ = gpie_ = 0;
}

void Msix::raiseExtended(Function& function, uint32_t causes) {
    eicr_ |= causes;
    // Causes not enabled stay in eicr_ for a later EIMS write to send. The set is fixed before the
    // loops because fire may clear EICR bits while a cause can belong to several vectors: with
    // deliver 0x1, bitmaps 0x3 at vector 0 and 0x1 at vector 2 both fire.
    const uint32_t deliver = causes & eims_;
    if (deliver == 0) {
        return;
    }
    if (routing_ == Routing::Bitmap) {
        for (uint32_t vector = 0; vector < kBitmapRegisters; ++vector) {
            if ((bitmap_[vector] & deliver) != 0) {
                fire(function, vector, bitmap_[vector] & deliver);
            }
        }
        return;
    }
    if ((gpie_ & kGpieMultipleVectors) == 0) {
        fire(function, 0, deliver);
        return;
    }
    // Deliver 0x5 fires vector 0 with cause 0x1 and vector 2 with cause 0x4, so the auto-clear in
    // fire touches just the sending vector's own cause.
    for (uint32_t vector = 0; vector < 32; ++vector) {
        if ((deliver & (1u << vector)) != 0) {
            fire(function, vector, 1u << vector);
        }
    }
}

// A pending bit does not record its causes, so they are worked out again from EICR at unmask time.
// The result is 0 if EICR was read in between; fire still sends the message then, with nothing to
// auto-clear.
uint32_t Msix::causesOf(uint32_t vector) const {
    switch (routing_) {
    case Routing::Bitmap: return vector < kBitmapRegisters ? bitmap_[vector] & eicr_ : 0;
    case Routing::Direct:
        if ((gpie_ & kGpieMultipleVectors) == 0) {
            return vector == 0 ? eicr_ : 0;
        }
        return vector < 32 ? eicr_ & (1u << vector) : 0;
    default: return 0;
    }
}

void Msix::fire(Function& function, uint32_t vector, uint32_t causes) {
    if (vector >= kEntries || function.fault("msix_none") != 0) {
        return;
    }
    const uint32_t control = function.readConfig32(kMsixCapability);
    if ((control & kMsixEnable) == 0 || (control & kMsixFunctionMask) != 0) {
        return;  // MSI-X off: the causes stay in their registers
    }
    const uint32_t* entry = &table_[vector * kWordsPerEntry];
    if ((entry[kVectorControlWord] & kVectorMasked) != 0) {
        pending_[vector / 32] |= 1u << (vector % 32);
        return;
    }
    bool landed = false;
    if (!sendMsixMessage(function, entry, vector, &landed)) {
        return;  // the message never arrives
    }
    // A message that did not land is not counted, yet its causes still auto-clear. With causes 0x6
    // and EIAC 0x4, bit 2 clears and bit 1 stays in EICR.
    messages_ += landed ? 1 : 0;
    eicr_ &= ~(causes & eiac_);
}

}  // namespace hostsim::vosk
