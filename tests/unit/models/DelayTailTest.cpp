#include "../../support/SignalTools.h"

#include <gtest/gtest.h>

using namespace tsl;

// The reported tail of each delay covers the time its repeats take to fall 60 dB, at the
// defaults and near the top of its feedback control; at or above unity it is infinite. The
// repeats of a short burst and of a loud second that fills the loop at its loudest: in the
// companded delays quiet repeats lose the compander's quiet gain (3.5 x 0.25) on every trip, so
// the loudest repeats take longest to fall.
TEST (DelayTails, ReportedTailCoversTheMeasuredDecay)
{
    constexpr double fs = 48000.0;
    struct Case { const char* uri; test::Settings settings; double renderSeconds; };
    const Case cases[] = {
        { "tsl://dd2", {}, 8.0 },
        { "tsl://dd2", { { "time", 100.0f }, { "feedback", 95.0f } }, 20.0 },
        { "tsl://memoryman", {}, 8.0 },
        { "tsl://memoryman", { { "delay_ms", 80.0f }, { "feedback", 96.0f }, { "mod_depth", 0.0f } }, 20.0 },
        { "tsl://dm2", {}, 8.0 },
        { "tsl://dm2", { { "rate", 60.0f }, { "intensity", 96.0f } }, 20.0 },
    };
    for (const auto& c : cases)
    {
        auto settings = c.settings;
        settings.insert (settings.begin(), { "mix", 100.0f });
        auto p = test::makePreparedModule (c.uri, settings, fs);
        ASSERT_NE (p, nullptr) << c.uri;
        const double reported = p->getTailLengthSeconds();

        double longest = 0.0;
        for (const auto& burst : { test::makeNoise (2400, 0.25, 3), test::makeNoise (48000, 1.0, 3) })
        {
            p->releaseResources(); // clears the lines
            const auto out = test::processSignal (*p, test::afterSilence (burst, 0, static_cast<size_t> (c.renderSeconds * fs)), 512);
            const double measured = test::decaySeconds (out, fs, burst.size());
            EXPECT_LT (measured, c.renderSeconds - 1.0) << c.uri << ": render too short to see the decay";
            EXPECT_GE (reported, measured) << c.uri << ", burst of " << burst.size();
            longest = std::max (longest, measured);
        }
        EXPECT_LE (reported, 3.0 * longest + 2.0) << c.uri << ": a tail far beyond the decay keeps a host rendering silence";
    }

    for (const auto& [uri, id, top] : { std::tuple { "tsl://memoryman", "feedback", 102.0f }, std::tuple { "tsl://dm2", "intensity", 102.0f } })
    {
        auto p = createModule (uri);
        test::setParameter (*p, id, top);
        EXPECT_EQ (p->getTailLengthSeconds(), std::numeric_limits<double>::infinity()) << uri;
    }
}
