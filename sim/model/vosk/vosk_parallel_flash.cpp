/*
 * Puts a parallel flash chip behind a memory window, with its contents kept in a file under the
 * device's folder. The constructor picks a part from the table, opens the store, fills a newly
 * made one with an option ROM, and builds the chip over the store before the window over the chip.
 * Window accesses then run through the lambdas to the current chip, which works on the store. A
 * power-on replaces the chip alone, so store and window carry on.
 */
#include "model/vosk/vosk_parallel_flash.h"

#include <array>
#include <cstdio>

#include "model/vexa/vexa_option_rom.h"
#include "model/vosk/vosk_fla_flash.h"
#include "model/vosk/vosk_identity.h"

namespace hostsim::vosk {

namespace {

using P = ParallelProgramming;

// The parallel parts the adapters were built with: byte-programmed, page-programmed and the
// erase-verify parts with verified programming.
constexpr std::array<ParallelFlashKind, 24> kKinds = {{
    {0x1F03, 0x10000, P::Byte},     {0x1F05, 0x20000, P::Byte},     {0x1F07, 0x40000, P::Byte},
    {0x1F13, 0x80000, P::Byte},     {0x1F17, 0x20000, P::Byte},     {0x1F3D, 0x10000, P::Byte},
    {0x2027, 0x10000, P::Byte},     {0xBFB4, 0x10000, P::Byte},     {0xBFD4, 0x10000, P::Byte},
    {0xBFD5, 0x20000, P::Byte},     {0xBFD6, 0x40000, P::Byte},     {0xBFD7, 0x80000, P::Byte},
    {0x1F35, 0x20000, P::Page},     {0x1FBA, 0x40000, P::Page},     {0x1FDC, 0x8000, P::Page},
    {0xBF3D, 0x10000, P::Page},     {0x012A, 0x40000, P::Verified}, {0x2002, 0x10000, P::Verified},
    {0x89B4, 0x20000, P::Verified}, {0x89BD, 0x40000, P::Verified}, {0x31B4, 0x20000, P::Verified},
    {0x31B8, 0x10000, P::Verified}, {0x31B9, 0x8000, P::Verified},  {0x31BD, 0x40000, P::Verified},
}};

// The adapter MAC types whose boards carry a parallel flash.
bool parallelMacType(uint32_t type) { return type == 1 || type == 3 || type == 6 || type == 8; }

// The adapter MAC type whose boards carry a parallel flash only when the knob asks for one.
constexpr uint32_t kKnobParallelMacType = 40;

}  // namespace

// Scans the table and returns a pointer into it, which stays valid for the whole run because the
// table is a constant with static storage.
const ParallelFlashKind* parallelFlashKindOf(uint16_t id) {
    for (const ParallelFlashKind& k : kKinds) {
        if (k.id == id) {
            return &k;
        }
    }
    return nullptr;
}

// Splits the id into its two bytes: 0xBFB4 gives maker 0xBF and device 0xB4.
ParallelFlashPart parallelFlashPartOf(const ParallelFlashKind& kind) {
    ParallelFlashPart part;
    part.maker = (uint8_t)(kind.id >> 8);
    part.device = (uint8_t)kind.id;
    part.programming = kind.programming;
    // Two ids have page sizes of their own; the rest get 128, including the parts that are not
    // page-programmed.
    part.pageSize = kind.id == 0x1FBA ? 256 : kind.id == 0x1FDC ? 64 : 128;
    return part;
}

// An unknown device id has no generation and answers false.
bool hasParallelFlash(uint16_t deviceId) {
    const GenerationInfo* g = generationOf(deviceId);
    return g != nullptr && parallelMacType(g->adapterMacType);
}

bool hasParallelFlash(const FunctionDescription& description) {
    if (hasParallelFlash(description.deviceId)) {
        return true;
    }
    const GenerationInfo* g = generationOf(description.deviceId);
    // A knob that is absent counts the same as one set to 0.
    const auto knob = description.faults.find("gqu_parallel_flash");
    return g != nullptr && g->adapterMacType == kKnobParallelMacType && knob != description.faults.end() &&
           knob->second != 0;
}

ParallelFlash::ParallelFlash(uint16_t deviceId, const std::string& folder, ParallelFlashHooks hooks)
    : deviceId_(deviceId),
      hooks_(std::move(hooks)) {
    // The range is checked before the cast to 16 bits; without it 0x1BFB4 would be cut down to the
    // valid id 0xBFB4.
    const int64_t wanted = hooks_.knob ? hooks_.knob("parallel_flash_id") : 0;
    kind_ = wanted > 0 && wanted <= 0xFFFF ? parallelFlashKindOf((uint16_t)wanted) : nullptr;
    if (kind_ == nullptr) {
        kind_ = parallelFlashKindOf(kParallelFlashDefaultId);
    }
    store_ = std::make_unique<FlashStore>(folder + "/memory/parallel_flash.bin", kind_->bytes);
    // Only a store made just now gets the ROM, so what software has written to an existing one
    // survives a restart.
    if (store_->madeNow()) {
        const std::vector<uint8_t> rom = vexa::buildFactoryOptionRom(deviceId_, kFactoryOromComboVersion);
        (void)store_->program(0, rom.data(), (uint32_t)rom.size());
    }
    makeChip();
    FlashWindowPart part;
    // The size comes from the store, not from the chosen kind, since an existing file may have
    // been made for another part.
    part.size = store_->size();
    // The lambdas capture this and look up chip_ at each call, so they reach the new chip after
    // makeChip() has replaced the old one.
    part.read = [this](uint32_t offset) {
        applyParallelFlashKnobs(*chip_, hooks_.knob);
        return chip_->read(offset);
    };
    part.write = [this](uint32_t offset, uint8_t value) {
        applyParallelFlashKnobs(*chip_, hooks_.knob);
        chip_->write(offset, value);
    };
    part.readDword = [this](uint32_t offset) {
        applyParallelFlashKnobs(*chip_, hooks_.knob);
        return chip_->readDword(offset);
    };
    // Unlike the three accesses above, this one does not apply the knobs first.
    part.peek = [this](uint32_t offset) { return chip_->peek(offset); };
    window_ = std::make_unique<FlashWindow>(
        std::move(part), [this] { return hooks_.knob && hooks_.knob("window_writes_ignored") != 0; });
}

ParallelFlash::~ParallelFlash() = default;

// The chip is given a reference to the store, so store_ must exist before this runs.
void ParallelFlash::makeChip() {
    chip_ = std::make_unique<ParallelFlashChip>(*store_, parallelFlashPartOf(*kind_), hooks_.now);
}

void ParallelFlash::powerOn() { makeChip(); }

void ParallelFlash::addToShow(nlohmann::json& state) {
    char text[32];
    snprintf(text, sizeof(text), "%04X", kind_->id);
    nlohmann::json j = {{"id", text}};
    snprintf(text, sizeof(text), "0x%06X", store_->size());
    j["size"] = text;
    // Starts as erased bytes, so a read that delivers nothing reports "none".
    std::vector<uint8_t> head(2, 0xFF);
    (void)store_->read(0, head.data(), 2);
    j["option_rom"] = head[0] == 0x55 && head[1] == 0xAA ? "present" : "none";
    const uint32_t combo = vexa::findCivdVersion(
        [this](uint32_t at, void* out, uint32_t length) { (void)store_->read(at, out, length); }, store_->size());
    if (combo != 0) {
        // The version is packed as 8, 16 and 8 bits: 0x01000203 prints as 1.2.3.
        snprintf(text, sizeof(text), "%u.%u.%u", combo >> 24, (combo >> 8) & 0xFFFF, combo & 0xFF);
        j["option_rom_version"] = text;
    }
    state["parallel_flash"] = j;
}

}  // namespace hostsim::vosk
