#include "dsp/CheckedDcStretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace tsl;

namespace
{
// A blocker into a filter into a second blocker, over stretches of 32 samples: once through
// checked stretches, once with sanitised blockers throughout. Outputs and final state must agree
// bit for bit.
void expectCheckedStretchesMatchSanitisedBlockers (const std::vector<DoublePair>& input)
{
    DcBlocker checkedDc[4], plainDc[4];
    Biquad checkedLowPass[2], plainLowPass[2];
    for (auto* dc : { &checkedDc[0], &checkedDc[1], &checkedDc[2], &checkedDc[3], &plainDc[0], &plainDc[1], &plainDc[2], &plainDc[3] })
        dc->setCutoff (20.0, 48000.0);
    for (auto* f : { &checkedLowPass[0], &checkedLowPass[1], &plainLowPass[0], &plainLowPass[1] })
        designLowPass (*f, 48000.0, 3000.0, 0.707);

    std::vector<DoublePair> checked (input.size()), plain (input.size());
    for (size_t start = 0; start < input.size(); start += 32)
    {
        const size_t end = std::min (input.size(), start + 32);
        {
            DcBlockerPair first (checkedDc[0], checkedDc[1]), second (checkedDc[2], checkedDc[3]);
            BiquadPair lowPass (checkedLowPass[0], checkedLowPass[1]);
            runCheckedDcStretch (
                [&] (auto& dcStep) {
                    for (size_t k = start; k < end; ++k)
                        checked[k] = dcStep (second, lowPass.process (dcStep (first, input[k])));
                },
                first, second, lowPass);
        }
        DcBlockerPair first (plainDc[0], plainDc[1]), second (plainDc[2], plainDc[3]);
        BiquadPair lowPass (plainLowPass[0], plainLowPass[1]);
        for (size_t k = start; k < end; ++k)
            plain[k] = second.process (lowPass.process (first.process (input[k])));
    }

    ASSERT_EQ (std::memcmp (checked.data(), plain.data(), checked.size() * sizeof (DoublePair)), 0);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (checkedDc[i].x1, plainDc[i].x1);
        EXPECT_EQ (checkedDc[i].y1, plainDc[i].y1);
    }
    EXPECT_EQ (checkedLowPass[0].s1, plainLowPass[0].s1);
    EXPECT_EQ (checkedLowPass[1].s2, plainLowPass[1].s2);
}

TEST (CheckedDcStretch, GivesExactlyWhatSanitisedBlockersGive)
{
    // A running signal (the unchecked path), then the cases the sanitiser acts on: silence
    // decaying into the denormal range, a step far beyond +-32, a NaN and an infinity; each
    // lane on its own.
    std::vector<DoublePair> x;
    for (int k = 0; k < 4000; ++k)
    {
        double left = 0.5 * std::sin (0.01 * k) + 0.2;
        double right = 0.3 * std::sin (0.023 * k);
        if (k >= 1000 && k < 2500)
            left = 0.0;
        if (k >= 2600 && k < 2700)
            right = 400.0;
        if (k == 3000)
            left = std::numeric_limits<double>::quiet_NaN();
        if (k == 3333)
            right = -std::numeric_limits<double>::infinity();
        x.push_back (DoublePair { left, right });
    }
    expectCheckedStretchesMatchSanitisedBlockers (x);
    expectCheckedStretchesMatchSanitisedBlockers (std::vector<DoublePair> (300, DoublePair { 0.0, -0.0 }));
}
} // namespace
