#pragma once

#include "dsp/SampleSanitizer.h"

#include <algorithm>
#include <cmath>

namespace tsl
{
// Non-inverting op-amp gain stage with a resistor, a capacitor and two anti-parallel diodes in
// its feedback path. Both capacitors are trapezoidal companions; the diode equation is solved by
// a damped Newton iteration warm-started from the previous sample's solve. The output is the
// input plus the voltage across the feedback network.
struct DiodeFeedbackClipper
{
    double sampleRate = 48000.0;
    double r1 = 4700.0;
    double c1 = 4.7e-8;
    double rFb = 51000.0;
    double cFb = 5.1e-11;
    // Placeholders until the owner computes the coefficients in its prepare hook.
    double k1 = 0.0002;
    double kC = 0.0;
    double gFb = 1.0 / 51000.0;
    double G = 51000.0;
    double s1 = 0.0;
    double s2 = 0.0;
    double vPrev = 0.0;
    double isat = 2.52e-9;
    double vt = 0.02585;
    double nPos = 1.75;
    double nNeg = 1.75;
    bool linear = false;

    // Sets rate and components, computes the coefficients with rFb and clears the state.
    void prepare (double rate, double gainR, double gainC, double feedbackR, double feedbackC) noexcept
    {
        sampleRate = std::max (rate, 8000.0);
        r1 = gainR;
        c1 = gainC;
        rFb = feedbackR;
        cFb = feedbackC;
        updateCoefficients (rFb);
        reset();
    }

    void reset() noexcept
    {
        s1 = s2 = vPrev = 0.0;
        startPoint = startNumerator = startCurvature = startCurrentScale = startCurrent = 0.0;
        startDenominator = 1.0;
    }

    void updateCoefficients (double feedbackResistance) noexcept
    {
        kC = 2.0 * sampleRate * cFb;
        k1 = 1.0 / (1.0 / (2.0 * sampleRate * c1) + r1);
        gFb = 1.0 / std::max (feedbackResistance, 1000.0) + kC;
        G = 1.0 / gFb;
    }

    inline double process (double x) noexcept
    {
        const double i = takeInput (x);
        const double v = linear ? i * G : solve (i);
        return finish (x, v);
    }

    // Two stages at once, the two channels of a stereo pair: the same results as a.process (xa)
    // and b.process (xb), with both Newton solves run side by side so that their iterations
    // overlap instead of waiting for each other.
    static inline void processPair (DiodeFeedbackClipper& a, double& xa, DiodeFeedbackClipper& b, double& xb) noexcept
    {
        const double ia = a.takeInput (xa);
        const double ib = b.takeInput (xb);

        if (a.linear || b.linear)
        {
            xa = a.finish (xa, a.linear ? ia * a.G : a.solve (ia));
            xb = b.finish (xb, b.linear ? ib * b.G : b.solve (ib));
            return;
        }

        double ta = a.startFor (ia);
        double tb = b.startFor (ib);
        bool aActive = true, bActive = true;

        for (int iteration = 0; iteration < 6 && (aActive || bActive); ++iteration)
        {
            if (aActive)
                aActive = a.newtonStep (ta, ia);
            if (bActive)
                bActive = b.newtonStep (tb, ib);
        }

        xa = a.finish (xa, a.result (ta));
        xb = b.finish (xb, b.result (tb));
    }

private:
    // Current through the gain leg and the feedback capacitor's history: what the feedback
    // network has to carry this sample.
    inline double takeInput (double x) noexcept
    {
        const double u = (x - s1) * k1;
        const double i = u + kC * s2;
        s1 = 2.0 * (x - u * r1) - s1;
        return i;
    }

    inline double finish (double x, double v) noexcept
    {
        s2 = 2.0 * v - s2;
        return sanitizeSample (x + v);
    }

    inline double result (double t) noexcept
    {
        const double v = std::clamp (t, -3.0, 3.0);
        vPrev = v;
        return v;
    }

    // Solves isat (exp(t / (nPos vt)) - exp(-t / (nNeg vt))) + gFb t = i by damped Newton steps
    // (each clamped to +-0.35; at most six; done after a step below 1e-7).
    inline double solve (double i) noexcept
    {
        double t = startFor (i);
        for (int iteration = 0; iteration < 6; ++iteration)
            if (! newtonStep (t, i))
                break;
        return result (t);
    }

    // The start comes from the last point at which the previous solve evaluated the equation,
    // reusing that evaluation: for the new current the residual there moves by exactly the change
    // of i, and slope and curvature stay. A Newton step from there with a second-order correction
    // (Chebyshev's step) lands within a tiny fraction of the sample-to-sample change of the root,
    // so most solves stop after their first iteration. The correction is left out where it would
    // not be small against the step, and the whole step is clamped like any other.
    inline double startFor (double i) const noexcept
    {
        const double inverseSlope = 1.0 / startDenominator; // ready before i is
        const double newtonStep = (startNumerator + startCurrentScale * (startCurrent - i)) * inverseSlope;
        const double bend = 0.5 * startCurvature * inverseSlope * newtonStep;
        const double step = std::abs (bend) < 0.5 ? newtonStep * (1.0 + bend) : newtonStep;
        return std::clamp (startPoint - std::clamp (step, -0.35, 0.35), -2.2, 2.2);
    }

    // One iteration at t; false once the step was small enough to stop.
    //
    // It needs one exponential. Matched diodes make the reverse term the reciprocal of the
    // forward one; with the reverse coefficient half the forward one (two diodes against one) it
    // is the reciprocal of its square. Residual and slope are then both multiplied by that power
    // of A, which leaves their quotient and hence the step unchanged but needs only one division.
    inline bool newtonStep (double& t, double i) noexcept
    {
        const double invPos = 1.0 / (nPos * vt);
        const double invNeg = 1.0 / (nNeg * vt);
        const double argPos = t * invPos;
        const double A = std::exp (std::clamp (argPos, -40.0, 28.0));
        const double linearPart = gFb * t - i;
        double numerator, denominator, curvature, scale;

        if (nPos == nNeg && std::abs (argPos) <= 28.0)
        {
            // (A - 1/A) isat + gFb t - i, and its slope, both times A.
            const double a2 = A * A;
            numerator = (a2 - 1.0) * isat + A * linearPart;
            denominator = (a2 + 1.0) * isat * invPos + gFb * A;
            curvature = (a2 - 1.0) * isat * invPos * invPos;
            scale = A;
        }
        else if (nPos == 2.0 * nNeg && argPos >= -14.0 && argPos <= 20.0)
        {
            // (A - 1/A^2) isat + gFb t - i, and its slope, both times A^2.
            const double a2 = A * A;
            numerator = (a2 * A - 1.0) * isat + a2 * linearPart;
            denominator = (a2 * A * invPos + invNeg) * isat + gFb * a2;
            curvature = (a2 * A * invPos * invPos - invNeg * invNeg) * isat;
            scale = a2;
        }
        else
        {
            const double B = std::exp (std::clamp (-t * invNeg, -40.0, 28.0));
            numerator = (A - B) * isat + linearPart;
            denominator = (A * invPos + B * invNeg) * isat + gFb;
            curvature = (A * invPos * invPos - B * invNeg * invNeg) * isat;
            scale = 1.0;
        }

        startPoint = t;
        startNumerator = numerator;
        startDenominator = denominator;
        startCurvature = curvature;
        startCurrentScale = scale;
        startCurrent = i;

        const double step = std::clamp (numerator / denominator, -0.35, 0.35);
        t -= step;
        return std::abs (step) >= 1.0e-7;
    }

    // The last evaluation of the previous solve, from which the next one starts: the point, the
    // residual, slope and curvature there (all times startCurrentScale) and the current they
    // were for.
    double startPoint = 0.0;
    double startNumerator = 0.0;
    double startDenominator = 1.0;
    double startCurvature = 0.0;
    double startCurrentScale = 0.0;
    double startCurrent = 0.0;
};
} // namespace tsl
