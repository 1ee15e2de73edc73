#pragma once
// The keyboard buffer every host keeps between the player and the game: presses wait in
// it in order until a key poll takes them, and a press that finds it full is lost, as on
// the PC.

#include "platform/Keys.h"

#include <cstddef>
#include <deque>
#include <string>
#include <utility>

namespace zirks::hosts {

class KeyBuffer {
public:
    // Keeps the press unless the buffer is full.
    void Press(std::string key) {
        if (keys_.size() < platform::KeyBufferSize)
            keys_.push_back(std::move(key));
    }
    // The oldest waiting press, or empty when none waits.
    std::string Take() {
        if (keys_.empty())
            return {};
        std::string key = std::move(keys_.front());
        keys_.pop_front();
        return key;
    }
    bool Empty() const { return keys_.empty(); }
    std::size_t Size() const { return keys_.size(); }
    void Clear() { keys_.clear(); }

private:
    std::deque<std::string> keys_;
};

} // namespace zirks::hosts
