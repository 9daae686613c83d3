#pragma once

#include "dsp/Biquad.h"

namespace tsl
{
// True where a section passes its input through unchanged, bit for bit, for as long as its
// coefficients stay: b0 = 1, b1 = a1 and b2 = a2 (the shelving designers give exactly this at
// 0 dB) with both states at zero, so that y = x and each new state is b x - a y = 0. A block
// loop may then leave the section out.
inline bool passesInputUnchanged (const Biquad& f) noexcept
{
    return f.b0 == 1.0 && f.b1 == f.a1 && f.b2 == f.a2 && f.s1 == 0.0 && f.s2 == 0.0;
}
} // namespace tsl
