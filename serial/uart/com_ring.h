// Ring position arithmetic shared by the driver's sources.
#ifndef MORVANTE_COM_RING_H
#define MORVANTE_COM_RING_H

#include "com.h"

// The position after pos: 1 on, back to slot 0 at the end of storage.
inline uint16_t ring_next(uint16_t pos) {
    ++pos;
    if (pos >= COM_RING_SIZE) pos = 0;
    return pos;
}

// The port register behind one entry of the register address table.
inline uint16_t com_reg(ComRegister r) { return com_state.register_address[r]; }

#endif
