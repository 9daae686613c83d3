#pragma once

#include "dsp/LogCosh.h"

#include <cmath>

namespace tsl
{
// The per-sample steps of antiderivative anti-aliasing, shared by the clipper records. A record
// supplies its curve as shape(x), with firstAntiderivative/antiderivative and, for the second
// order, secondAntiderivative, and keeps its history in the fields named below.

// First order: the mean of the shape between the previous input and this one. History: x1 and
// F1 (antiderivative at x1).
template <typename Clipper>
inline double firstOrderAdaaStep (Clipper& c, double x) noexcept
{
    const double F = c.antiderivative (x);
    const double dx = x - c.x1;
    const double y = std::abs (dx) > adaaTolerance ? (F - c.F1) / dx : c.shape ((c.x1 + x) * 0.5);
    c.x1 = x;
    c.F1 = F;
    return y;
}

// Mean of the first antiderivative between two inputs (its midpoint value when they are too
// close for the quotient).
template <typename Clipper>
inline double firstAntiderivativeMean (const Clipper& c, double x, double xPrev) noexcept
{
    const double dx = x - xPrev;
    return std::abs (dx) > adaaTolerance ? (c.secondAntiderivative (x) - c.secondAntiderivative (xPrev)) / dx
                                         : c.firstAntiderivative ((xPrev + x) * 0.5);
}

// The second-order step where the last three inputs x2, x1, x fold back onto themselves (x and
// x2 too close for the divided difference): an average around their midpoint instead.
template <typename Clipper>
inline double foldedSecondOrderStep (const Clipper& c, double x, double x1, double x2) noexcept
{
    const double m = (x2 + x) * 0.5;
    const double dm = m - x1;
    return std::abs (dm) > adaaTolerance
               ? (c.firstAntiderivative (m) - (c.secondAntiderivative (m) - c.secondAntiderivative (x1)) / dm) * (2.0 / dm)
               : c.shape ((x1 + m) * 0.5);
}

// Second order: the divided difference of those means over the last three inputs. History: x1,
// x2 (the two previous inputs) and d1 (the mean computed at the previous sample).
template <typename Clipper>
inline double secondOrderAdaaStep (Clipper& c, double x) noexcept
{
    const double d = firstAntiderivativeMean (c, x, c.x1);
    const double y = std::abs (x - c.x2) > adaaTolerance ? 2.0 * (d - c.d1) / (x - c.x2) : foldedSecondOrderStep (c, x, c.x1, c.x2);

    c.x2 = c.x1;
    c.x1 = x;
    c.d1 = d;
    return y;
}
} // namespace tsl
