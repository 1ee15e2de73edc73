#pragma once
// The pause every host adds around the game. While a game is being played, the Pause key
// (and whatever else the host lets pause it: a pad's Start, the window losing the focus,
// the page being hidden) pauses it; the host then answers the game's next call only once
// a key is pressed, and that key ends the pause and does nothing else. The time of day
// runs on meanwhile.

namespace zirks::hosts {

// P pauses as the Pause key does, in either case and with no Ctrl, Alt or logo key: few
// laptops have a Pause key.
constexpr bool IsPauseLetter(int character) {
    return character == 'p' || character == 'P';
}

// A key that went down, as far as the pause is concerned.
struct KeyDown {
    // The Pause key itself.
    bool Pause = false;
    // The keyboard repeating a held key.
    bool Repeat = false;
    // A modifier alone (Shift, Ctrl, Alt, the logo key).
    bool Modifier = false;
};

class PlayerPause {
public:
    // What a key that went down does.
    enum class Effect {
        // The key ended the pause, and does nothing else.
        EndedPause,
        // Nothing: the pause goes on.
        Ignored,
        // The Pause key: it paused the game, if one is being played.
        Paused,
        // The key is the player's: the host acts on it.
        Acts,
    };

    // A game that stops being played is no longer paused.
    void SetPlaying(bool playing) {
        playing_ = playing;
        if (!playing)
            paused_ = false;
    }
    bool Playing() const { return playing_; }
    bool Paused() const { return paused_; }

    // Pauses the game if one is being played; true when that paused it just now.
    bool Start() {
        if (!playing_ || paused_)
            return false;
        paused_ = true;
        return true;
    }
    // Ends the pause (a pad's button ends it as a key does).
    void End() { paused_ = false; }

    // While paused, the next key ends the pause, but not the Pause key, a repeat of a
    // key held since before it or a modifier alone.
    Effect Key(const KeyDown& key) {
        if (paused_) {
            if (key.Pause || key.Repeat || key.Modifier)
                return Effect::Ignored;
            paused_ = false;
            return Effect::EndedPause;
        }
        if (key.Pause) {
            Start();
            return Effect::Paused;
        }
        return Effect::Acts;
    }

private:
    bool playing_ = false;
    bool paused_ = false;
};

} // namespace zirks::hosts
