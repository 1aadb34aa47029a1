#include "sim/far_end.h"

#include <algorithm>
#include <cassert>

namespace sim {

void FarEnd::send(uint8_t value, uint64_t at_ns) { queue_.push_back(Arrival{at_ns, value, false, 0}); }

uint64_t FarEnd::due_ns() const {
    if (queue_.empty()) return UINT64_MAX;
    const Arrival& head = queue_.front();
    if (head.timed) return head.done_ns;
    return started_ ? std::max(head.at_ns, last_done_ns_) : head.at_ns;
}

bool FarEnd::step(uint64_t now_ns, uint64_t uart_character_ns, uint8_t& value) {
    Arrival& head = queue_.front();
    if (!head.timed) {
        // The far end sends at its own pace, or at the UART's of this
        // moment: a character cannot end sooner than one character time
        // after the previous one.
        head.timed = true;
        head.done_ns = head.at_ns;
        const uint64_t character_ns = own_character_ns_ ? own_character_ns_ : uart_character_ns;
        if (started_) head.done_ns = std::max(head.done_ns, last_done_ns_ + character_ns);
        if (head.done_ns > now_ns) return false;
    }
    assert(head.done_ns == now_ns);
    value = head.value;
    queue_.pop_front();
    started_ = true;
    last_done_ns_ = now_ns;
    return true;
}

void FarEnd::check_invariants([[maybe_unused]] uint64_t now_ns) const {
    assert(queue_.empty() || due_ns() >= now_ns);
    assert(queue_.empty() || !queue_.front().timed || !started_ || queue_.front().done_ns > last_done_ns_);
    assert(queue_.size() < 2 || !queue_[1].timed);  // only the head is ever timed
}

}  // namespace sim
