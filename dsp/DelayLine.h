#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace tsl
{
// Single-precision circular buffer with a power-of-two length, so every wrap is one AND, and a
// 4-point Catmull-Rom read at fractional delays. The owner sizes it in its prepare hook; nothing
// here allocates afterwards.
struct DelayLine
{
    std::vector<float> buffer;
    int mask = 255;
    int writeIndex = 0;

    // Samples needed to hold `seconds` of audio: trunc(ceil(seconds x rate)).
    static int samplesFor (double seconds, double sampleRate) noexcept
    {
        return static_cast<int> (std::ceil (seconds * sampleRate));
    }

    // Smallest power of two of at least 256 that holds neededLength + margin samples; the line is
    // zero-filled and restarts at index 0. The vector's capacity is reused when it suffices.
    void setSize (int neededLength, int margin)
    {
        int size = 256;
        while (size < neededLength + margin)
            size *= 2;
        buffer.assign (static_cast<size_t> (size), 0.0f);
        mask = size - 1;
        writeIndex = 0;
    }

    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writeIndex = 0;
    }

    inline void write (float sample) noexcept
    {
        buffer[static_cast<size_t> (writeIndex)] = sample;
        writeIndex = (writeIndex + 1) & mask;
    }

    // Where a cubic read at some delay falls: the whole samples back from the write index to the
    // second of its four points, and the interpolation position between the middle two.
    struct CubicTap
    {
        int offset = 1;
        float position = 0.0f;
    };

    // The delay is held within [1, size - 5] (a NaN delay reads at 1). The whole and fractional
    // parts of the delay are taken apart before they meet the write index, so a long line read
    // close to the write head keeps the fraction that a single float position would round away.
    // A caller that reads at a fixed delay can work this out once and keep it.
    inline CubicTap cubicTap (float delay) const noexcept
    {
        const float longest = static_cast<float> (mask - 4);
        const float d = delay > longest ? longest : (delay >= 1.0f ? delay : 1.0f);

        // d is at least 1 here, so a plain conversion (truncation) is the floor, and cheaper than
        // the rounding sequence std::floor needs without SSE4.1.
        const int whole = static_cast<int> (d);
        const float fraction = d - static_cast<float> (whole); // exact: it keeps only bits that d itself holds

        CubicTap tap;
        tap.offset = whole;
        if (fraction > 0.0f)
        {
            ++tap.offset;
            tap.position = 1.0f - fraction;
        }
        return tap;
    }

    inline float readCubic (const CubicTap& tap) const noexcept
    {
        const int i = writeIndex - tap.offset;
        const float t = tap.position;
        const float* b = buffer.data();
        if (t == 0.0f) // a whole-sample delay needs no interpolation
            return b[i & mask];
        const float y0 = b[(i - 1) & mask];
        const float y1 = b[i & mask];
        const float y2 = b[(i + 1) & mask];
        const float y3 = b[(i + 2) & mask];

        return ((y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3 + (1.5f * (y1 - y2) + 0.5f * (y3 - y0)) * t) * t
                + 0.5f * (y2 - y0)) * t
               + y1;
    }

    // Sample written `delay` samples before the next write: delay 1 is the most recent one.
    inline float readCubic (float delay) const noexcept
    {
        return readCubic (cubicTap (delay));
    }
};
} // namespace tsl
