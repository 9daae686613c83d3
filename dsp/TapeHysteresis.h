#pragma once

#include "dsp/PairMath.h"
#include "dsp/SampleSanitizer.h"

#include <cmath>

namespace tsl
{
// Magnetisation of tape under the record head, after Jiles and Atherton: an anhysteretic
// Langevin curve, an irreversible part that lags the field and a reversible part. All four
// model parameters follow one bias value (0 soft and narrow, 1 stiff and wide). Each call
// integrates one step of the field with a two-evaluation Runge-Kutta step, in double precision.
struct TapeHysteresis
{
    double sampleRate = 48000.0; // kept with the record for its owner; the model is rate-independent
    double magnetisation = 0.0;
    double previousField = 0.0;

    static constexpr double limit = 1.45;

    struct Parameters
    {
        double coupling, pinning, shape, reversibility, inverseShape;
    };

    static Parameters parametersFor (double bias) noexcept
    {
        const double shape = bias * 0.55 + 0.35;
        return { (1.0 - bias) * 0.14 + 0.08, (1.0 - bias) * 0.35 + 0.18, shape, bias * 0.48 + 0.28, 1.0 / shape };
    }

    // Gain of the record head for a small field: the reversible slope at the origin, where the
    // irreversible part has nothing to pull towards yet. The tape models divide their feedback by
    // at least this, so that their repeat controls read as the gain of one pass round the loop.
    static double smallSignalGain (double bias) noexcept { return 0.65 * parametersFor (bias).reversibility; }

    void clear() noexcept { magnetisation = previousField = 0.0; }

    // Two heads in step, one per lane of a pair of doubles: the steps of each head form one long
    // chain of dependent divisions and exponentials, so two chains side by side cost little more
    // than one. Every operation is the one a single head does, so each lane's result is exactly
    // what `process` gives for that head alone.
    double process (double field, double bias) noexcept
    {
        return processPair (*this, *this, DoublePair { field, field }, parametersFor (bias), true)[0];
    }

    // One sample as the tape models record it: a half step on the interpolated field, then the
    // full step, averaged back to one sample, so the loop runs at twice the sample rate.
    float record (double field, double bias) noexcept
    {
        float out, unused;
        recordPair (*this, *this, field, field, bias, out, unused, true);
        return out;
    }

    // `record` for two heads at once (usually the left and right channel of one model).
    static void recordPair (TapeHysteresis& a, TapeHysteresis& b, double fieldA, double fieldB, double bias, float& writtenA,
                            float& writtenB) noexcept
    {
        recordPair (a, b, fieldA, fieldB, bias, writtenA, writtenB, false);
    }

    // dM/dH at field h and magnetisation m for a step in `direction` (+1 rising, -1 falling).
    static double slope (double h, double m, const Parameters& p, double direction) noexcept
    {
        const Step step (splat (h), splat (direction), p);
        const DoublePair mm = splat (m);
        return slope (step.fieldTerm + step.coupling * mm, step.minusTwiceFieldTerm + step.minusTwiceCoupling * mm, mm, step)[0];
    }

private:
    static void recordPair (TapeHysteresis& a, TapeHysteresis& b, double fieldA, double fieldB, double bias, float& writtenA,
                            float& writtenB, bool sameHead) noexcept
    {
        const auto p = parametersFor (bias);
        const DoublePair field { fieldA, fieldB };
        const DoublePair previous { a.previousField, b.previousField };
        const DoublePair halfway = (field + previous) * 0.5;
        // The magnetisation passes from one step to the next in registers; the records see only
        // the outcome.
        const DoublePair m1 = stepPair (DoublePair { a.magnetisation, b.magnetisation }, previous, halfway, p);
        const DoublePair m2 = stepPair (m1, halfway, field, p);
        store (a, b, field, m2, sameHead);
        const DoublePair mean = (m1 + m2) * 0.5;
        writtenA = static_cast<float> (sanitizeSample (mean[0]));
        writtenB = static_cast<float> (sanitizeSample (mean[1]));
    }

    // What the slopes of one step share, worked out before the chain of dependent operations
    // starts: Q = (H + alpha m) / a is H/a + (alpha/a) m, and -2Q (the exponential's argument) is
    // the same sum with each term doubled and negated, both exact, so that it needs no
    // multiplication of its own on the chain.
    struct Step
    {
        DoublePair direction, fieldTerm, minusTwiceFieldTerm;
        double coupling, minusTwiceCoupling, pinning, floor;
        DoublePair directionCoupling, directionOffset, weightedDirection, reversibleWeight;

        Step (DoublePair field, DoublePair stepDirection, const Parameters& p) noexcept
            : direction (stepDirection),
              fieldTerm (field * p.inverseShape),
              minusTwiceFieldTerm (-2.0 * fieldTerm),
              coupling (p.coupling * p.inverseShape),
              minusTwiceCoupling (-2.0 * coupling),
              pinning (p.pinning),
              floor (0.1 * p.pinning),
              directionCoupling (direction * p.coupling),
              directionOffset (direction * 0.0001),
              weightedDirection ((1.0 - p.reversibility) * direction),
              reversibleWeight (splat (0.65 * p.reversibility * 3.0))
        {
        }
    };

    // One Runge-Kutta step of both heads; with `sameHead` a and b are one record fed one field.
    static DoublePair processPair (TapeHysteresis& a, TapeHysteresis& b, DoublePair field, const Parameters& p, bool sameHead) noexcept
    {
        const DoublePair next = stepPair (DoublePair { a.magnetisation, b.magnetisation }, DoublePair { a.previousField, b.previousField }, field, p);
        store (a, b, field, next, sameHead);
        return next;
    }

    static void store (TapeHysteresis& a, TapeHysteresis& b, DoublePair field, DoublePair magnetisation, bool sameHead) noexcept
    {
        a.previousField = field[0];
        a.magnetisation = magnetisation[0];
        if (! sameHead)
        {
            b.previousField = field[1];
            b.magnetisation = magnetisation[1];
        }
    }

    // The magnetisation after one Runge-Kutta step from m, as the field moves from `previous`
    // to `field`.
    static DoublePair stepPair (DoublePair m, DoublePair previous, DoublePair field, const Parameters& p) noexcept
    {
        const DoublePair dH = field - previous;
        const Step step (field, dH >= 0.0 ? splat (1.0) : splat (-1.0), p);

        // The midpoint is reached with the slope times half the step (the same product as half
        // of k1, since halving is exact), and its Q and -2Q move on from the first slope's by
        // that same amount times alpha / a, which keeps multiplications off the chain.
        const DoublePair halfStep = 0.5 * dH;
        const DoublePair q = step.fieldTerm + step.coupling * m;
        const DoublePair minusTwiceQ = step.minusTwiceFieldTerm + step.minusTwiceCoupling * m;
        const DoublePair s1 = slope (q, minusTwiceQ, m, step);
        const DoublePair midpoint = m + s1 * halfStep;
        const DoublePair s2 = slope (q + (step.coupling * halfStep) * s1, minusTwiceQ + (step.minusTwiceCoupling * halfStep) * s1,
                                     midpoint, step);
        // m + (k1 + k2) / 2, from the midpoint on.
        return pairClamp (midpoint + s2 * halfStep, -limit, limit);
    }

    // dM/dH at Q (with -2Q beside it) and magnetisation m.
    static DoublePair slope (DoublePair q, DoublePair minusTwiceQ, DoublePair m, const Step& step) noexcept
    {
        // Langevin curve L(Q) = coth Q - 1/Q and its slope L'(Q) = 1/Q^2 - 1/sinh^2 Q, with Q
        // held within +-12. coth from one exponential (cheaper than tanh): coth|Q| = v / u with
        // v = 1 + e, u = 1 - e, e = exp(-2|Q|).
        const __m128d signBit = (__m128d) splat (-0.0);
        const DoublePair e = pairExp (pairMax ((DoublePair) _mm_or_pd ((__m128d) minusTwiceQ, signBit), -24.0));
        const DoublePair u = 1.0 - e, v = 1.0 + e;
        const DoublePair qc = pairClamp (q, -12.0, 12.0);
        const DoublePair inverse = 1.0 / qc;
        const DoublePair cothAbs = v / u;
        DoublePair anhystereticSlope = inverse * inverse - (cothAbs * cothAbs - 1.0);

        // The distance to the curve, L - m, times u (positive): sgn(Q) v - u (1/Q + m), which is
        // (sgn(Q) - w) + e (sgn(Q) + w) with w = 1/Q + m. Taken times u, it reaches the quotient
        // below without waiting for a division first, and with one multiplication and one
        // addition after the exponential.
        const DoublePair sign = pairCopySign (splat (1.0), q);
        const DoublePair w = inverse + m;
        DoublePair scale = u;
        DoublePair scaledDistance = (sign - w) + e * (sign + w);

        // 1/sinh^2 = coth^2 - 1; beyond the clamp it is below 1e-10, so the slope is 1/Q^2 of
        // the real field. The rare lanes that need another form take it; the others keep theirs.
        const auto beyondClamp = qc != q;
        if (beyondClamp[0] | beyondClamp[1])
            anhystereticSlope = beyondClamp ? 1.0 / (q * q) : anhystereticSlope;

        // Near zero the closed forms cancel (and at zero are not finite): both by their series,
        // and the distance unscaled.
        const auto series = pairAbs (q) < 0.001;
        if (series[0] | series[1])
        {
            anhystereticSlope = series ? 1.0 / 3.0 - q * q / 15.0 : anhystereticSlope;
            scaledDistance = series ? q / 3.0 - m : scaledDistance;
            scale = series ? splat (1.0) : scale;
        }

        // The irreversible part moves M towards the curve, in the direction of the step:
        // (1 - c) d / (delta max(k - delta alpha d, k / 10) + 0.0001). Its denominator is held
        // at a tenth of the pinning at least: once it crossed zero the quotient turned against
        // the step and the slope clamp froze the magnetisation against the field. Numerator and
        // denominator are taken times delta (exact) and times u (the same quotient), and the
        // offset enters both sides of the max, so that only the coupling term waits for d.
        const DoublePair offset = step.directionOffset * scale;
        const DoublePair span = (step.pinning * scale + offset) - step.directionCoupling * scaledDistance;
        const DoublePair denominator = (DoublePair) _mm_max_pd ((__m128d) span, (__m128d) (step.floor * scale + offset)); // a NaN gives the floor
        const DoublePair quotient = (step.weightedDirection * scaledDistance) / denominator;
        const DoublePair irreversible = step.direction * scaledDistance > 0.0 ? quotient : splat (0.0);

        // The reversible part follows the slope of the curve (3 L'(Q) is 1 at the origin), so it
        // fades in saturation instead of driving M on past the curve.
        const DoublePair reversible = step.reversibleWeight * anhystereticSlope;

        const DoublePair s = irreversible + reversible;
        return pairMin (pairMax (s, 0.0), 2.5); // a NaN slope gives 0
    }
};

} // namespace tsl
