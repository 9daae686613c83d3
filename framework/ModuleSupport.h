#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

namespace tsl
{
// Reading conventions of the model hooks, applied once per block.
inline float readParameter (const std::atomic<float>* handle, float fallback) noexcept
{
    return handle != nullptr ? handle->load (std::memory_order_relaxed) : fallback;
}

// Knob 0..10 as a position clamped to [0, 1].
inline double knob01 (const std::atomic<float>* handle) noexcept
{
    const double v = static_cast<double> (readParameter (handle, 0.0f)) * 0.1;
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// A choice as the nearest index (halves away from zero), clamped to the table it indexes.
inline int choiceIndex (const std::atomic<float>* handle, int numChoices) noexcept
{
    const long index = std::lround (readParameter (handle, 0.0f));
    return static_cast<int> (index < 0 ? 0 : (index >= numChoices ? numChoices - 1 : index));
}

// A Boolean (or a two-way switch) counts as on at 0.5 or more.
inline bool isOn (const std::atomic<float>* handle) noexcept
{
    return readParameter (handle, 0.0f) >= 0.5f;
}
} // namespace tsl
