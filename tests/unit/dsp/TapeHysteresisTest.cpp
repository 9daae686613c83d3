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
} // namespace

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
    for (double bias : { 0.0, 0.58, 1.0 })
        for (double amplitude : { 1.0, 4.0, 8.0 })
        {
            const auto [field, written] = recordSine (amplitude, bias, 4);
            for (size_t n = 96; n < field.size(); ++n)
            {
                // Near the field's peaks the tape is magnetised the same way as the field.
                if (std::abs (field[n]) > 0.7 * amplitude)
                    ASSERT_GT (field[n] * written[n], 0.0) << "bias " << bias << ", amplitude " << amplitude << ", sample " << n;
            }
            EXPECT_LE (*std::max_element (written.begin(), written.end()), static_cast<float> (TapeHysteresis::limit));
        }

    // A step from full positive to full negative field turns the magnetisation round.
    for (double bias : { 0.0, 0.58, 1.0 })
    {
        TapeHysteresis head;
        for (int n = 0; n < 64; ++n)
            head.record (8.0, bias);
        EXPECT_GT (head.magnetisation, 0.8);
        for (int n = 0; n < 64; ++n)
            head.record (-8.0, bias);
        EXPECT_LT (head.magnetisation, -0.8) << bias;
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
