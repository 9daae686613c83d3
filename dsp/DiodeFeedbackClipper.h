#pragma once

#include "dsp/SampleSanitizer.h"

#include <algorithm>
#include <cmath>

namespace tsl
{
// Non-inverting op-amp gain stage with a resistor, a capacitor and two anti-parallel diodes in
// its feedback path. Both capacitors are trapezoidal companions; the diode equation is solved by
// a damped Newton iteration warm-started from the previous sample. The output is the input plus
// the voltage across the feedback network.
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

    void reset() noexcept { s1 = s2 = vPrev = 0.0; }

    void updateCoefficients (double feedbackResistance) noexcept
    {
        kC = 2.0 * sampleRate * cFb;
        k1 = 1.0 / (1.0 / (2.0 * sampleRate * c1) + r1);
        gFb = 1.0 / std::max (feedbackResistance, 1000.0) + kC;
        G = 1.0 / gFb;
    }

    inline double process (double x) noexcept
    {
        const double u = (x - s1) * k1;
        const double i = u + kC * s2;
        s1 = 2.0 * (x - u * r1) - s1;

        double v;
        if (linear)
        {
            v = i * G;
        }
        else
        {
            const double invPos = 1.0 / (nPos * vt);
            const double invNeg = 1.0 / (nNeg * vt);
            double t = std::clamp (vPrev, -2.2, 2.2);

            const bool symmetric = nPos == nNeg;

            for (int iteration = 0; iteration < 6; ++iteration)
            {
                const double argPos = t * invPos;
                const double A = std::exp (std::clamp (argPos, -40.0, 28.0));
                // With matched diodes and both exponents inside their clamps the reverse term is
                // the reciprocal of the forward one: one exponential per iteration instead of two.
                const double B = symmetric && std::abs (argPos) <= 28.0 ? 1.0 / A
                                                                        : std::exp (std::clamp (-t * invNeg, -40.0, 28.0));
                const double residual = (A - B) * isat + gFb * t - i;
                const double slope = (A * invPos + B * invNeg) * isat + gFb;
                const double step = std::clamp (residual / slope, -0.35, 0.35);
                t -= step;

                if (std::abs (step) < 1.0e-7)
                    break;
            }

            v = std::clamp (t, -3.0, 3.0);
            vPrev = v;
        }

        s2 = 2.0 * v - s2;
        return sanitizeSample (x + v);
    }
};
} // namespace tsl
