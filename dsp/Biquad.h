#pragma once

#include <algorithm>
#include <cmath>
#include <complex>

namespace tsl
{
// Second-order section in transposed direct form II. A default section passes its input
// through; one-pole designs leave b2 and a2 at zero and use the same processing.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    // The terms that do not wait for y are summed first, so that each sample's feedback path
    // is one multiply and one subtraction long.
    inline double process (double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = (b1 * x + s2) - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void clearState() noexcept { s1 = s2 = 0.0; }

    // Magnitude of the response at `frequency`; for work outside the sample loop.
    double magnitudeAt (double frequency, double sampleRate) const noexcept
    {
        const std::complex<double> z1 = std::polar (1.0, -6.283185307179586476925286766559 * frequency / sampleRate);
        const auto z2 = z1 * z1;
        return std::abs ((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
    }
};

namespace detail
{
    // Design limits shared by every designer: frequency within [0.2, max(0.45 fs, 1000)] Hz
    // (a NaN frequency is passed on untouched), Q at least 0.1 (a NaN Q becomes 0.1).
    inline double limitDesignFrequency (double sampleRate, double frequency) noexcept
    {
        const double hi = std::max (0.45 * sampleRate, 1000.0);
        return frequency > hi ? hi : std::max (frequency, 0.2);
    }

    inline double limitDesignQ (double q) noexcept
    {
        return q > 0.1 ? q : 0.1;
    }

    struct RbjTerms
    {
        double c, s, alpha;
    };

    inline RbjTerms rbjTerms (double sampleRate, double frequency, double q) noexcept
    {
        constexpr double twoPi = 6.283185307179586476925286766559;
        const double w0 = twoPi * limitDesignFrequency (sampleRate, frequency) / sampleRate;
        const double s = std::sin (w0);
        return { std::cos (w0), s, s / (2.0 * limitDesignQ (q)) };
    }

    inline double onePoleWarp (double sampleRate, double frequency) noexcept
    {
        constexpr double pi = 3.1415926535897932384626433832795;
        return std::tan (pi * limitDesignFrequency (sampleRate, frequency) / sampleRate);
    }
} // namespace detail

// The designers write the five coefficients only and never touch s1 and s2, so a filter that
// follows a control can be redesigned every block without a reset.

inline void designLowPass (Biquad& f, double sampleRate, double frequency, double q) noexcept
{
    const auto t = detail::rbjTerms (sampleRate, frequency, q);
    const double a0 = 1.0 + t.alpha;
    f.b0 = f.b2 = (1.0 - t.c) * 0.5 / a0;
    f.b1 = (1.0 - t.c) / a0;
    f.a1 = -2.0 * t.c / a0;
    f.a2 = (1.0 - t.alpha) / a0;
}

inline void designHighPass (Biquad& f, double sampleRate, double frequency, double q) noexcept
{
    const auto t = detail::rbjTerms (sampleRate, frequency, q);
    const double a0 = 1.0 + t.alpha;
    f.b0 = f.b2 = (1.0 + t.c) * 0.5 / a0;
    f.b1 = -(1.0 + t.c) / a0;
    f.a1 = -2.0 * t.c / a0;
    f.a2 = (1.0 - t.alpha) / a0;
}

inline void designPeak (Biquad& f, double sampleRate, double frequency, double q, double gainDb) noexcept
{
    const auto t = detail::rbjTerms (sampleRate, frequency, q);
    const double A = std::pow (10.0, gainDb / 40.0);
    const double a0 = 1.0 + t.alpha / A;
    f.b0 = (1.0 + t.alpha * A) / a0;
    f.b1 = f.a1 = -2.0 * t.c / a0;
    f.b2 = (1.0 - t.alpha * A) / a0;
    f.a2 = (1.0 - t.alpha / A) / a0;
}

inline void designHighShelf (Biquad& f, double sampleRate, double frequency, double q, double gainDb) noexcept
{
    const auto t = detail::rbjTerms (sampleRate, frequency, q);
    const double A = std::pow (10.0, gainDb / 40.0);
    const double k = 2.0 * std::sqrt (A) * t.alpha;
    const double a0 = (A + 1.0) - (A - 1.0) * t.c + k;
    f.b0 = A * ((A + 1.0) + (A - 1.0) * t.c + k) / a0;
    f.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * t.c) / a0;
    f.b2 = A * ((A + 1.0) + (A - 1.0) * t.c - k) / a0;
    f.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * t.c) / a0;
    f.a2 = ((A + 1.0) - (A - 1.0) * t.c - k) / a0;
}

inline void designLowShelf (Biquad& f, double sampleRate, double frequency, double gainDb, double q = 0.707) noexcept
{
    const auto t = detail::rbjTerms (sampleRate, frequency, q);
    const double A = std::pow (10.0, gainDb / 40.0);
    const double k = 2.0 * std::sqrt (A) * t.alpha;
    const double a0 = (A + 1.0) + (A - 1.0) * t.c + k;
    f.b0 = A * ((A + 1.0) - (A - 1.0) * t.c + k) / a0;
    f.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * t.c) / a0;
    f.b2 = A * ((A + 1.0) - (A - 1.0) * t.c - k) / a0;
    f.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * t.c) / a0;
    f.a2 = ((A + 1.0) + (A - 1.0) * t.c - k) / a0;
}

inline void designOnePoleLowPass (Biquad& f, double sampleRate, double frequency) noexcept
{
    const double g = detail::onePoleWarp (sampleRate, frequency);
    const double n = 1.0 / (1.0 + g);
    f.b0 = f.b1 = g * n;
    f.a1 = (g - 1.0) * n;
    f.b2 = f.a2 = 0.0;
}

inline void designOnePoleHighPass (Biquad& f, double sampleRate, double frequency) noexcept
{
    const double g = detail::onePoleWarp (sampleRate, frequency);
    const double n = 1.0 / (1.0 + g);
    f.b0 = n;
    f.b1 = -n;
    f.a1 = (g - 1.0) * n;
    f.b2 = f.a2 = 0.0;
}
} // namespace tsl
