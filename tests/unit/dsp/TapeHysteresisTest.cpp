#include "dsp/TapeHysteresis.h"
#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

using namespace tsl;

namespace
{
// Records a sine of field amplitude `amplitude` (96 samples per cycle) for `cycles` cycles.
std::pair<std::vector<double>, std::vector<double>> recordSine (double amplitude, double bias, int cycles)
{
    TapeHysteresis head;
    std::vector<double> field, written;
    for (int n = 0; n < cycles * 96; ++n)
    {
        field.push_back (amplitude * std::sin (2.0 * test::pi * n / 96.0));
        written.push_back (head.record (field.back(), bias));
    }
    return { field, written };
}

// The head's law on its own: dM/dH of the Jiles-Atherton model with the parameters that the bias
// sets (coupling, pinning, shape and reversibility, each linear in the bias), integrated along
// each straight piece of the field in fine fourth-order steps, and fed as the tape models feed
// the head (a half step, then the full one, the two averaged).
struct FineStepHead
{
    double coupling, pinning, shape, reversibility;
    double magnetisation = 0.0, field = 0.0;

    explicit FineStepHead (double bias)
        : coupling ((1.0 - bias) * 0.14 + 0.08), pinning ((1.0 - bias) * 0.35 + 0.18), shape (bias * 0.55 + 0.35),
          reversibility (bias * 0.48 + 0.28)
    {
    }

    double slope (double h, double m, double direction) const
    {
        const double q = (h + coupling * m) / shape, qc = std::clamp (q, -12.0, 12.0);
        const bool nearZero = std::abs (q) < 1.0e-3;
        const double langevin = nearZero ? q / 3.0 : 1.0 / std::tanh (qc) - 1.0 / qc;
        const double langevinSlope = nearZero ? 1.0 / 3.0 : 1.0 / (q * q) - 1.0 / (std::sinh (q) * std::sinh (q));
        const double d = langevin - m;
        const double span = std::max (pinning - direction * coupling * d, 0.1 * pinning);
        const double irreversible = direction * d > 0.0 ? (1.0 - reversibility) * d / (direction * span + 1.0e-4) : 0.0;
        return std::clamp (irreversible + 0.65 * reversibility * 3.0 * langevinSlope, 0.0, 2.5);
    }

    void moveTo (double target)
    {
        constexpr int steps = 16;
        const double dh = (target - field) / steps, direction = target >= field ? 1.0 : -1.0;
        for (int i = 0; i < steps; ++i)
        {
            const double h = field + dh * i, m = magnetisation;
            const double k1 = slope (h, m, direction), k2 = slope (h + 0.5 * dh, m + 0.5 * dh * k1, direction);
            const double k3 = slope (h + 0.5 * dh, m + 0.5 * dh * k2, direction), k4 = slope (h + dh, m + dh * k3, direction);
            magnetisation = std::clamp (m + dh * (k1 + 2.0 * k2 + 2.0 * k3 + k4) / 6.0, -1.45, 1.45);
        }
        field = target;
    }

    double record (double h)
    {
        moveTo ((h + field) * 0.5);
        const double half = magnetisation;
        moveTo (h);
        return (half + magnetisation) * 0.5;
    }
};
} // namespace

// The head's slope is worked out in a rearranged order (to keep its chain of dependent operations
// short); everywhere it must give the law's value: in saturation beyond the curve's clamp, near
// zero where the series stand in, on both sides of the curve in either direction, and where the
// irreversible denominator sits on its floor. (Just above the series, coth from an exponential
// loses a few digits to cancellation, hence the tolerance.)
TEST (TapeHysteresis, SlopeIsTheHeadLawEverywhere)
{
    for (double bias : { 0.0, 0.58, 1.0 })
    {
        const FineStepHead law (bias);
        const auto parameters = TapeHysteresis::parametersFor (bias);
        for (double field : { -30.0, -5.0, -1.0, -0.1, -0.0004, 0.0, 0.0003, 0.002, 0.1, 0.7, 3.0, 8.0, 30.0 })
            for (double m : { -1.45, -0.9, -0.3, 0.0, 0.2, 0.8, 1.45 })
                for (double direction : { 1.0, -1.0 })
                    EXPECT_NEAR (TapeHysteresis::slope (field, m, parameters, direction), law.slope (field, m, direction), 1.0e-6)
                        << "bias " << bias << ", field " << field << ", m " << m << ", direction " << direction;
    }
    EXPECT_EQ (TapeHysteresis::slope (std::nan (""), 0.3, TapeHysteresis::parametersFor (0.5), 1.0), 0.0);
}

TEST (TapeHysteresis, WrittenSignalFollowsTheHeadLawAtBothEndsOfTheBias)
{
    // The pinning and the reversibility each weigh differently at bias 0 (soft, narrow loop) and
    // bias 1 (stiff, wide). A field slow enough for the head's two steps a sample to follow the
    // curve closely (their error is below 0.4 %), at levels from the knee of the loop to well into
    // it: the written signal matches the fine-step law within 0.6 %, so that a few percent off in
    // either constant shows.
    constexpr int period = 768;
    for (double bias : { 0.0, 1.0 })
        for (double amplitude : { 0.25, 0.5, 1.0, 2.0 })
        {
            TapeHysteresis head;
            FineStepHead law (bias);
            std::vector<float> difference, expected;
            for (int n = 0; n < 8 * period; ++n)
            {
                const double field = amplitude * std::sin (2.0 * test::pi * n / period);
                const double written = head.record (field, bias), lawWritten = law.record (field);
                if (n >= 4 * period)
                {
                    difference.push_back (static_cast<float> (written - lawWritten));
                    expected.push_back (static_cast<float> (lawWritten));
                }
            }
            EXPECT_LT (test::rms (difference) / test::rms (expected), 0.006) << "bias " << bias << ", amplitude " << amplitude;
        }
}

TEST (TapeHysteresis, BiasSetsTheSmallSignalGainAndTheWrittenLevelRisesWithTheField)
{
    for (double bias : { 0.0, 0.55, 0.58, 0.62, 1.0 })
    {
        // Small signal: the reversible slope 0.65 c, with c running from 0.28 to 0.76 over the bias.
        const auto [f0, small] = recordSine (1.0e-3, bias, 4);
        const std::vector<float> tail (small.begin() + 288, small.end());
        EXPECT_NEAR (test::toneAmplitude (tail, 1.0, 96.0) / 1.0e-3, 0.65 * (0.28 + 0.48 * bias), 0.005) << bias;

        // -40 to +12 dB of field in 1 dB steps: the fundamental never falls as the field rises.
        double previous = 0.0;
        for (int db = -40; db <= 12; ++db)
        {
            const auto [field, written] = recordSine (std::pow (10.0, db / 20.0), bias, 4);
            const std::vector<float> last (written.begin() + 288, written.end());
            const double level = test::toneAmplitude (last, 1.0, 96.0);
            EXPECT_GT (level, previous) << "bias " << bias << " at " << db << " dB";
            previous = level;
        }
    }
}

TEST (TapeHysteresis, MagnetisationFollowsTheFieldWhenDrivenHard)
{
    // Up to 40 the field stays within what a hot input and a full loop write; from about 16 on, a
    // head whose irreversible denominator may cross zero turns the magnetisation against the field.
    for (double bias : { 0.0, 0.58, 1.0 })
        for (double amplitude : { 1.0, 4.0, 8.0, 16.0, 24.0, 40.0 })
        {
            const auto [field, written] = recordSine (amplitude, bias, 4);
            // Near the field's peaks the tape is magnetised the same way as the field.
            int againstTheField = 0;
            for (size_t n = 96; n < field.size(); ++n)
                againstTheField += std::abs (field[n]) > 0.7 * amplitude && field[n] * written[n] <= 0.0;
            EXPECT_EQ (againstTheField, 0) << "bias " << bias << ", amplitude " << amplitude;
            EXPECT_LE (*std::max_element (written.begin(), written.end()), static_cast<float> (TapeHysteresis::limit));
        }

    // A step from full positive to a negative field, however far, turns the magnetisation round.
    for (double bias : { 0.0, 0.58, 0.62, 1.0 })
        for (double target : { -8.0, -20.0, -30.0 })
        {
            TapeHysteresis head;
            for (int n = 0; n < 64; ++n)
                head.record (8.0, bias);
            EXPECT_GT (head.magnetisation, 0.8);
            for (int n = 0; n < 64; ++n)
                head.record (target, bias);
            EXPECT_LT (head.magnetisation, -0.8) << "bias " << bias << ", step to " << target;
        }
}

TEST (TapeHysteresis, StandsStillOnAConstantFieldAndStaysInRange)
{
    TapeHysteresis head;
    head.record (0.4, 0.5);
    const double held = head.magnetisation;
    for (int n = 0; n < 100; ++n)
        head.record (0.4, 0.5);
    EXPECT_EQ (head.magnetisation, held);

    for (double field : { 1.0e6, -1.0e6 })
    {
        head.clear();
        for (int n = 0; n < 4; ++n)
            head.record (field * (n + 1), 0.5);
        EXPECT_LE (std::abs (head.magnetisation), TapeHysteresis::limit);
        EXPECT_TRUE (std::isfinite (head.magnetisation));
    }
}
