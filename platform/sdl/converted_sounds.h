#pragma once
// The converted sounds of the last few files, by their bytes. Each request
// still reads its file; converting it again is most of the work, and a storm
// of clicks asks for hundreds a second. A sound goes with the last buffer
// that holds it.
#include <cstdint>
#include <memory>
#include <vector>

namespace sg {

template <class Sound>
class ConvertedSounds {
public:
    // The sound of these bytes, converted by convert (a shared_ptr, null on failure) if not kept.
    template <class Convert>
    std::shared_ptr<Sound> Get(const std::vector<uint8_t>& bytes, Convert convert) {
        std::erase_if(kept_, [](const Kept& k) { return k.sound.expired(); });
        for (const auto& k : kept_)
            if (k.bytes == bytes)
                if (auto sound = k.sound.lock()) return sound;
        std::shared_ptr<Sound> sound = convert();
        if (!sound) return nullptr;
        constexpr size_t kKept = 4;  // the game plays two sounds
        if (kept_.size() >= kKept) kept_.erase(kept_.begin());
        kept_.push_back({bytes, sound});
        return sound;
    }
    void Clear() { kept_.clear(); }

private:
    struct Kept {
        std::vector<uint8_t> bytes;
        std::weak_ptr<Sound> sound;
    };
    std::vector<Kept> kept_;  // newest last
};

}  // namespace sg
