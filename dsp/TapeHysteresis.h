#pragma once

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

    double process (double field, double bias) noexcept
    {
        const double dH = field - previousField;
        previousField = field;

        const auto p = parametersFor (bias);
        const double direction = dH >= 0.0 ? 1.0 : -1.0;

        const double m = magnetisation;
        const double k1 = slope (field, m, p, direction) * dH;
        const double k2 = slope (field, m + 0.5 * k1, p, direction) * dH;
        const double next = (k2 + k1) * 0.5 + m;
        magnetisation = next > limit ? limit : (next < -limit ? -limit : next);
        return magnetisation;
    }

    // One sample as the tape models record it: a half step on the interpolated field, then the
    // full step, averaged back to one sample, so the loop runs at twice the sample rate.
    float record (double field, double bias) noexcept
    {
        const double m1 = process ((field + previousField) * 0.5, bias);
        const double m2 = process (field, bias);
        return static_cast<float> (sanitizeSample ((m1 + m2) * 0.5));
    }

    // dM/dH at field h and magnetisation m for a step in `direction` (+1 rising, -1 falling).
    static double slope (double h, double m, const Parameters& p, double direction) noexcept
    {
        const double q = (h + p.coupling * m) * p.inverseShape;

        // Langevin curve L(Q) = coth Q - 1/Q and its slope L'(Q) = 1/Q^2 - 1/sinh^2 Q; both by their
        // series near zero, where the closed forms cancel.
        double anhysteretic, anhystereticSlope;
        if (std::abs (q) < 0.001)
        {
            anhysteretic = q / 3.0;
            anhystereticSlope = 1.0 / 3.0 - q * q / 15.0;
        }
        else
        {
            const double qc = q > 12.0 ? 12.0 : (q < -12.0 ? -12.0 : q);
            // coth from one exponential (cheaper than tanh): coth|Q| = (1 + e) / (1 - e), e = exp(-2|Q|).
            const double e = std::exp (-2.0 * std::abs (qc));
            const double cothAbs = (1.0 + e) * (1.0 / (1.0 - e));
            const double coth = qc < 0.0 ? -cothAbs : cothAbs;
            const double inverse = 1.0 / qc;
            anhysteretic = coth - inverse;
            // 1/sinh^2 = coth^2 - 1; beyond the clamp it is below 1e-10, so the slope is 1/Q^2 of
            // the real field.
            anhystereticSlope = qc == q ? inverse * inverse - (cothAbs * cothAbs - 1.0) : 1.0 / (q * q);
        }

        const double d = anhysteretic - m;

        // The irreversible part moves M towards the curve, in the direction of the step. Its
        // denominator, k - alpha d in the step's direction, is held at a tenth of the pinning at
        // least: once it crossed zero the quotient turned against the step and the slope clamp
        // froze the magnetisation against the field.
        double irreversible = 0.0;
        if (direction * d > 0.0)
        {
            const double span = p.pinning - direction * p.coupling * d;
            const double floor = 0.1 * p.pinning;
            irreversible = d / (direction * (span > floor ? span : floor) + 0.0001);
        }

        // The reversible part follows the slope of the curve (3 L'(Q) is 1 at the origin), so it
        // fades in saturation instead of driving M on past the curve.
        const double reversible = 0.65 * p.reversibility * 3.0 * anhystereticSlope;

        const double s = (1.0 - p.reversibility) * irreversible + reversible;
        return s > 2.5 ? 2.5 : (s > 0.0 ? s : 0.0);
    }
};

} // namespace tsl
