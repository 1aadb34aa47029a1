// The processor's interrupt vector table, and the guest's code that a vector
// may lead to.
//
// The simulated PC runs no machine code: a guest program (the host build of
// the program under test) lends it C++ routines and says at which real-mode
// address each one sits, as the program's own entries sit in its code
// segment on a real PC. A vector holding such an address enters that
// routine; any other address is one of the system's own handlers.
#ifndef MORVANTE_SIM_VECTORS_H
#define MORVANTE_SIM_VECTORS_H

#include <stdint.h>

#include <functional>
#include <map>

namespace sim {

// A real-mode address: segment and offset.
struct RealAddress {
    uint16_t segment;
    uint16_t offset;
    bool operator==(const RealAddress& o) const { return segment == o.segment && offset == o.offset; }
    bool operator!=(const RealAddress& o) const { return !(*this == o); }
    bool operator<(const RealAddress& o) const {
        return segment != o.segment ? segment < o.segment : offset < o.offset;
    }
};

// What a vector held before the program ran: a handler of the system's own
// (the BIOS's or DOS's), one for each vector, in the BIOS's segment.
constexpr RealAddress system_vector(uint8_t vector) {
    return RealAddress{0xF000, static_cast<uint16_t>(0xE000 + vector * 8)};
}

// The registers a guest routine is called with and returns in, as far as the
// services it answers use them (INT 24h: AH in, AL out).
struct Registers {
    uint8_t ah = 0;
    uint8_t al = 0;
};

using Routine = std::function<void(Registers&)>;

class VectorTable {
public:
    VectorTable() {
        for (int n = 0; n < 256; ++n) vectors_[n] = system_vector(static_cast<uint8_t>(n));
    }

    RealAddress get(uint8_t vector) const { return vectors_[vector]; }
    void set(uint8_t vector, RealAddress handler) { vectors_[vector] = handler; }

    // The guest's routine at address: what runs when a vector leads there.
    void bind(RealAddress address, Routine routine) { routines_[address] = std::move(routine); }
    // The routine a vector leads to, or null for a system handler.
    const Routine* routine_for(uint8_t vector) const { return routine_at(vectors_[vector]); }
    // The routine at an address, or null where none is bound.
    const Routine* routine_at(RealAddress address) const {
        const auto found = routines_.find(address);
        return found == routines_.end() ? nullptr : &found->second;
    }

private:
    RealAddress vectors_[256];
    std::map<RealAddress, Routine> routines_;
};

}  // namespace sim

#endif
