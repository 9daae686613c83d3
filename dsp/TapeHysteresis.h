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
        return slope (DoublePair { h, h }, DoublePair { m, m }, p, DoublePair { direction, direction })[0];
    }

private:
    static void recordPair (TapeHysteresis& a, TapeHysteresis& b, double fieldA, double fieldB, double bias, float& writtenA,
                            float& writtenB, bool sameHead) noexcept
    {
        const auto p = parametersFor (bias);
        const DoublePair field { fieldA, fieldB };
        const DoublePair previous { a.previousField, b.previousField };
        const DoublePair m1 = processPair (a, b, (field + previous) * 0.5, p, sameHead);
        const DoublePair m2 = processPair (a, b, field, p, sameHead);
        const DoublePair mean = (m1 + m2) * 0.5;
        writtenA = static_cast<float> (sanitizeSample (mean[0]));
        writtenB = static_cast<float> (sanitizeSample (mean[1]));
    }

    // One Runge-Kutta step of both heads; with `sameHead` a and b are one record fed one field.
    static DoublePair processPair (TapeHysteresis& a, TapeHysteresis& b, DoublePair field, const Parameters& p, bool sameHead) noexcept
    {
        const DoublePair previous { a.previousField, b.previousField };
        const DoublePair dH = field - previous;
        const DoublePair direction = dH >= 0.0 ? splat (1.0) : splat (-1.0);

        const DoublePair m { a.magnetisation, b.magnetisation };
        // The midpoint is reached with the slope times half the step (the same product as half
        // of k1, since halving is exact), which keeps one multiplication off the chain.
        const DoublePair s1 = slope (field, m, p, direction);
        const DoublePair k2 = slope (field, m + s1 * (0.5 * dH), p, direction) * dH;
        const DoublePair k1 = s1 * dH;
        const DoublePair next = (k2 + k1) * 0.5 + m;
        const DoublePair clamped = pairClamp (next, -limit, limit);

        a.previousField = field[0];
        a.magnetisation = clamped[0];
        if (! sameHead)
        {
            b.previousField = field[1];
            b.magnetisation = clamped[1];
        }
        return clamped;
    }

    static DoublePair slope (DoublePair h, DoublePair m, const Parameters& p, DoublePair direction) noexcept
    {
        const DoublePair q = (h + p.coupling * m) * p.inverseShape;

        // Langevin curve L(Q) = coth Q - 1/Q and its slope L'(Q) = 1/Q^2 - 1/sinh^2 Q.
        const DoublePair qc = pairClamp (q, -12.0, 12.0);
        const DoublePair absQc = pairAbs (qc);
        // coth from one exponential (cheaper than tanh): coth|Q| = (1 + e) / (1 - e), e = exp(-2|Q|).
        const DoublePair e = pairExp (-2.0 * absQc);
        const DoublePair cothAbs = (1.0 + e) / (1.0 - e);
        const DoublePair coth = pairCopySign (cothAbs, qc); // a zero Q takes the series below
        const DoublePair inverse = 1.0 / qc;
        DoublePair anhysteretic = coth - inverse;
        DoublePair anhystereticSlope = inverse * inverse - (cothAbs * cothAbs - 1.0);

        // 1/sinh^2 = coth^2 - 1; beyond the clamp it is below 1e-10, so the slope is 1/Q^2 of
        // the real field. The rare lanes that need another form take it; the others keep theirs.
        const auto beyondClamp = qc != q;
        if (beyondClamp[0] | beyondClamp[1])
            anhystereticSlope = beyondClamp ? 1.0 / (q * q) : anhystereticSlope;

        // Near zero the closed forms cancel (and at zero are not finite): both by their series.
        const auto series = pairAbs (q) < 0.001;
        if (series[0] | series[1])
        {
            anhysteretic = series ? q / 3.0 : anhysteretic;
            anhystereticSlope = series ? 1.0 / 3.0 - q * q / 15.0 : anhystereticSlope;
        }

        const DoublePair d = anhysteretic - m;

        // The irreversible part moves M towards the curve, in the direction of the step. Its
        // denominator, k - alpha d in the step's direction, is held at a tenth of the pinning at
        // least: once it crossed zero the quotient turned against the step and the slope clamp
        // froze the magnetisation against the field.
        const DoublePair span = p.pinning - direction * p.coupling * d;
        const double floor = 0.1 * p.pinning;
        const DoublePair quotient = ((1.0 - p.reversibility) * d) / (direction * pairMax (span, floor) + 0.0001);
        const DoublePair irreversible = direction * d > 0.0 ? quotient : splat (0.0); // weighted by 1 - c

        // The reversible part follows the slope of the curve (3 L'(Q) is 1 at the origin), so it
        // fades in saturation instead of driving M on past the curve.
        const DoublePair reversible = 0.65 * p.reversibility * 3.0 * anhystereticSlope;

        const DoublePair s = irreversible + reversible;
        return pairMin (pairMax (s, 0.0), 2.5); // a NaN slope gives 0
    }
};

} // namespace tsl
