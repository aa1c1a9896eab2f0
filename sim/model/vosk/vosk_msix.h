// The simulated gigabit MAC's MSI-X delivery: the MSI-X table and pending bits in the window
// right behind the register window (BAR3, kMsixWindow bytes: 128 entries of four dwords from
// 0, the pending bits from 0x2000), and the registers that route causes to vectors, in the
// three ways the generations have:
//   Ivar (gql):    ICR causes 20 to 24 enabled in IMS go to the vector their 4-bit IVAR
//                  (0x00E4) field names when the field's bit 3 is set.
//   Bitmap (gqm):  extended causes (EICS 0x1520 sets them in EICR 0x1580, which a read clears)
//                  enabled in EIMS (set 0x1524, clear 0x1528) go to every vector whose bitmap
//                  register 0x1600 + 4 n holds them; an ICR cause enabled in IMS is EICR bit 31.
//   Direct (gqn and later): with GPIE (0x1514) bit 4 EICR bit n goes to vector n, else all
//                  go to vector 0.
// A message is the entry's data dword written at the entry's 64-bit address into the host's
// physical memory, when the function's MSI-X capability (configuration 0x70) is enabled and
// not function-masked. A vector whose control bit 0 is set keeps the message pending (its bit
// in the pending array and, on gqn and later, PBACL 0x5B68) and sends it when unmasked. The
// causes of a vector that sent its message and are in EIAC (0x152C) clear from EICR. The
// table keeps its contents over a device reset; the routing registers come out of it at 0.
// Knobs (shared with the 40-gigabit model):
//   msix_none         flag: no MSI-X message is sent (nothing stays pending either)
//   msix_dead_vector  vector + 1 whose messages never arrive
#pragma once

#include <array>
#include <cstdint>

namespace hostsim {
class Function;
}

namespace hostsim::vosk {

class Msix {
public:
    enum class Routing { None, Ivar, Bitmap, Direct };
    explicit Msix(Routing routing) : routing_(routing) {}

    // Offsets inside the function's register space: the window behind the register window.
    static bool inWindow(uint32_t offset);
    bool readWindow(uint32_t offset, uint32_t* value) const;
    void writeWindow(Function& function, uint32_t offset, uint32_t value);
    // The routing registers (false: not one of this generation's).
    bool read(uint32_t offset, uint32_t* value);
    bool write(Function& function, uint32_t offset, uint32_t value);
    // The ICR causes enabled in IMS after an ICS or IMS write (`raised`: the causes just set).
    void legacyCauses(Function& function, uint32_t enabled, uint32_t raised);
    void reset();
    uint64_t messagesSent() const { return messages_; }
    Routing routing() const { return routing_; }

private:
    static constexpr uint32_t kEntries = 128;
    static constexpr uint32_t kWordsPerEntry = 4;
    void raiseExtended(Function& function, uint32_t causes);
    void fire(Function& function, uint32_t vector, uint32_t causes);
    uint32_t causesOf(uint32_t vector) const;
    Routing routing_;
    std::array<uint32_t, kEntries * kWordsPerEntry> table_{};
    std::array<uint32_t, kEntries / 32> pending_{};
    static constexpr uint32_t kBitmapRegisters = 32;
    std::array<uint32_t, kBitmapRegisters> bitmap_{};  // Bitmap: the causes of each vector
    uint32_t ivar_ = 0;
    uint32_t eicr_ = 0;
    uint32_t eims_ = 0;
    uint32_t eiac_ = 0;
    uint32_t gpie_ = 0;
    uint64_t messages_ = 0;
};

// The routing a generation's adapter MAC type has (None: no MSI-X delivery modelled).
Msix::Routing msixRoutingOf(uint32_t adapterMacType);

}  // namespace hostsim::vosk
