#pragma once

#include "dsp/DoublePair.h"

namespace tsl
{
// BiquadPair for two one-pole sections (as the one-pole designers leave them: b2 = a2 = 0, so
// the second state stays zero): the same two-lane view without the terms that only add zeros,
// which shortens each sample's dependency chain by one addition. Each lane computes what its
// own Biquad::process would, up to the sign of a zero.
struct OnePolePair
{
    OnePolePair (Biquad& leftSection, Biquad& rightSection) noexcept
        : left (leftSection), right (rightSection),
          b0 { left.b0, right.b0 }, b1 { left.b1, right.b1 }, a1 { left.a1, right.a1 }, s1 { left.s1, right.s1 }
    {
    }

    ~OnePolePair()
    {
        if (! used)
            return;
        left.s1 = s1[0];
        right.s1 = s1[1];
    }

    OnePolePair (const OnePolePair&) = delete;
    OnePolePair& operator= (const OnePolePair&) = delete;

    inline DoublePair process (DoublePair x) noexcept
    {
        used = true;
        const DoublePair y = b0 * x + s1;
        s1 = b1 * x - a1 * y;
        return y;
    }

    Biquad& left;
    Biquad& right;
    DoublePair b0, b1, a1, s1;
    bool used = false;
};
} // namespace tsl
