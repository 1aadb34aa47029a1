// The far end of a UART's serial line: the device on the other end of the
// cable, as the simulated UART (sim/uart.h) meets it.
//
// Its receiver keeps every character the UART's transmitter finished, with
// its time, divisor and format. Its transmitter sends the bytes a test
// gives it: each one finishes arriving at the time asked, or one character
// time after the one before if that is later, at the line speed in force
// when it goes out. That is the UART's own speed and format, unless the
// device keeps a pace of its own. What becomes of an arriving byte (the
// receiver, or lost while loopback cuts the line off) is the UART's affair.
#ifndef MORVANTE_SIM_FAR_END_H
#define MORVANTE_SIM_FAR_END_H

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <vector>

namespace sim {

// One character that left the UART's transmitter (or that the far end sent).
struct LineByte {
    uint64_t done_ns;  // when its last stop bit ended
    uint8_t value;     // the data bits sent
    uint16_t divisor;  // divisor latch when it started
    uint8_t lcr;       // line control (format) when it started
    bool broken;       // the break bit was set at some time while it was sent
};

class FarEnd {
public:
    // --- its receiver --------------------------------------------------------
    void receive(const LineByte& character) { received_.push_back(character); }
    // Everything received so far, in order.
    const std::vector<LineByte>& received() const { return received_; }
    void clear_received() { received_.clear(); }

    // --- its transmitter -----------------------------------------------------
    // Queues value to finish arriving at at_ns, which is not in the past.
    void send(uint8_t value, uint64_t at_ns);
    // A device with a line speed and format of its own: every character
    // takes character_ns, whatever the UART is set to. 0 follows the UART.
    void keep_pace(uint64_t character_ns) { own_character_ns_ = character_ns; }
    // Bytes queued that have not yet arrived.
    size_t pending() const { return queue_.size(); }

    // When the transmitter next needs attention, UINT64_MAX with nothing
    // queued: the fixed end of the character on its way, or until then the
    // moment its end can be fixed (its requested time, or the end of the
    // one before if that is later).
    uint64_t due_ns() const;
    // At due_ns(), with the time one character takes at the UART's format of
    // this moment: fixes the end of the character on its way, and once that
    // end has come takes it off the line. True, with its value, when a
    // character has arrived.
    bool step(uint64_t now_ns, uint64_t uart_character_ns, uint8_t& value);

    void check_invariants(uint64_t now_ns) const;

private:
    // One character on its way. Its end is fixed once the one before it has
    // arrived and its own time has come: only then is it known at which line
    // speed it follows the previous one.
    struct Arrival {
        uint64_t at_ns;  // the end the test asked for
        uint8_t value;
        bool timed;        // done_ns is fixed
        uint64_t done_ns;  // when its last stop bit ends
    };

    std::vector<LineByte> received_;
    std::deque<Arrival> queue_;
    bool started_ = false;
    uint64_t last_done_ns_ = 0;
    uint64_t own_character_ns_ = 0;
};

}  // namespace sim

#endif
