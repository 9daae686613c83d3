#include "dsp/ClipperPairs.h"
#include "dsp/FullWaveAdaa2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

using namespace tsl;

namespace
{
// Two different channels: a loud, slow wave with a held stretch (the clippers' midpoint
// fallbacks), silence and far-out peaks on the left; a faster, quieter one with a DC step on the
// right.
std::vector<DoublePair> stereoTestSignal()
{
    std::vector<DoublePair> x;
    for (int k = 0; k < 3000; ++k)
    {
        double left = 6.0 * std::sin (0.013 * k) + 0.3 * std::sin (0.21 * k);
        if (k >= 700 && k < 760)
            left = 0.42; // held
        if (k >= 1200 && k < 1300)
            left = 0.0;
        if (k >= 2000 && k < 2100)
            left *= 40.0; // far beyond the knees
        const double right = 0.8 * std::sin (0.07 * k) + (k >= 1500 ? -0.25 : 0.0);
        x.push_back (DoublePair { left, right });
    }
    return x;
}

template <typename View, typename = void>
constexpr bool hasBlockProcess = false;
template <typename View>
constexpr bool hasBlockProcess<View, std::void_t<decltype (std::declval<View&>().processBlock (nullptr, 0))>> = true;

// Runs the pair view over the signal in blocks of varying length (a new view per block, as a
// model makes one per block) and each lane's own record sample by sample; every output must
// agree to rounding, and so must the records' state afterwards.
template <typename Record, typename PairView, typename Prepare>
void expectPairMatchesRecords (Prepare&& prepare)
{
    Record scalarLeft, scalarRight, pairLeft, pairRight;
    for (auto* r : { &scalarLeft, &scalarRight, &pairLeft, &pairRight })
        prepare (*r);

    const auto x = stereoTestSignal();
    const int blockLengths[] = { 1, 7, 64, 255, 3, 130 };
    size_t start = 0;
    for (int block = 0; start < x.size(); ++block)
    {
        const size_t end = std::min (x.size(), start + static_cast<size_t> (blockLengths[block % 6]));
        std::vector<DoublePair> y (x.begin() + static_cast<long> (start), x.begin() + static_cast<long> (end));
        {
            // Sample by sample, or on odd blocks through processBlock where the view has one.
            PairView view (pairLeft, pairRight);
            bool done = false;
            if constexpr (hasBlockProcess<PairView>)
            {
                if (block % 2 == 1)
                {
                    view.processBlock (y.data(), static_cast<int> (y.size()));
                    done = true;
                }
            }
            for (size_t k = 0; ! done && k < y.size(); ++k)
                y[k] = view.process (y[k]);
        }
        for (size_t k = start; k < end; ++k)
        {
            const double expected[2] = { scalarLeft.process (x[k][0]), scalarRight.process (x[k][1]) };
            for (int lane = 0; lane < 2; ++lane)
                ASSERT_NEAR (y[k - start][lane], expected[lane], 1.0e-9 * std::max (1.0, std::abs (expected[lane])))
                    << "sample " << k << " lane " << lane;
        }
        start = end;
    }

    // The history handed back to the records carries on exactly where the scalar ones are.
    EXPECT_NEAR (pairLeft.process (0.1), scalarLeft.process (0.1), 1.0e-9);
    EXPECT_NEAR (pairRight.process (0.1), scalarRight.process (0.1), 1.0e-9);
}

TEST (ClipperPairs, EachLaneFollowsItsOwnRecord)
{
    expectPairMatchesRecords<FullWaveAdaa2, FullWaveAdaa2Pair> ([] (FullWaveAdaa2&) {});
    expectPairMatchesRecords<AsymTanhAdaa, AsymTanhAdaaPair> ([] (AsymTanhAdaa& c) { c.setShape (0.85, 0.62); });
    expectPairMatchesRecords<KneeClipperAdaa, KneeClipperAdaaPair> ([] (KneeClipperAdaa& c) { c.setShape (0.36, 0.34, 0.1); });
}

TEST (ClipperPairs, NonFiniteInputStaysInItsLane)
{
    AsymTanhAdaa a, b;
    KneeClipperAdaa c, d;
    FullWaveAdaa2 e, f;
    AsymTanhAdaaPair asym (a, b);
    KneeClipperAdaaPair knee (c, d);
    FullWaveAdaa2Pair rectifier (e, f);
    for (int k = 0; k < 4; ++k)
    {
        const DoublePair x = { k == 1 ? std::nan ("") : 0.3, 0.1 * k };
        EXPECT_TRUE (std::isfinite (asym.process (x)[1]));
        EXPECT_TRUE (std::isfinite (knee.process (x)[1]));
        EXPECT_TRUE (std::isfinite (rectifier.process (x)[1]));
    }
}
} // namespace
