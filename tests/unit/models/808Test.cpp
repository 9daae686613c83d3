#include "dsp/AudioTaper.h"
#include "dsp/Biquad.h"
#include "models/drive/Tsl808Processor.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

using namespace tsl;
using namespace tsl::test;

namespace
{
constexpr double rate = 48000.0;

std::vector<float> run808 (const Settings& settings, const std::vector<float>& input)
{
    auto p = makePrepared<Tsl808Processor> (settings, rate, 480);
    return processSignal (*p, input, 480);
}

// Harmonic of the 1 kHz test tone against the tone itself, over the second half of the output.
double harmonicDb (const std::vector<float>& y, int harmonic)
{
    return test::harmonicDb (y, 1000.0, harmonic, rate, y.size() / 2, y.size());
}
} // namespace

TEST (Model808, SilenceInGivesExactSilenceOut)
{
    const auto out = run808 ({}, std::vector<float> (9600, 0.0f));
    EXPECT_EQ (peak (out), 0.0);
}

namespace
{
// The pedal's small-signal response from its circuit values: input pad and coupling, the gain
// stage with its diodes linearised at rest, the tone, mid-hump and era filters and the output
// level. The model runs at 4x, so every filter is designed at that rate.
struct Controls808
{
    double drive = 5.0, tone = 5.0, level = 5.0;
    int era = 0, mod = 0;
};

Response response808 (const Controls808& k, double hz)
{
    struct Era
    {
        double isat, n, lowPassHz, humpDb, highPassHz;
    };
    const Era eras[] = { { 1.1e-10, 2.05, 6200.0, 1.5, 32.0 }, { 2.52e-9, 1.75, 9200.0, 1.5, 32.0 }, { 2.52e-9, 1.75, 5400.0, 2.4, 42.0 } };
    const auto& era = eras[k.era];
    const double fs = 4.0 * rate;
    const double d = k.drive * 0.1, t = k.tone * 0.1, v = k.level * 0.1;

    DiodeStage stage { 4700.0, 4.7e-8, 51000.0 + 500000.0 * d, 5.1e-11, era.isat, era.n, era.n };
    if (k.mod == 1)
        stage = { 4700.0, 4.7e-8, stage.rFb, 5.1e-11, 2.52e-9, 3.5, 1.75 };
    stage.diodes = k.mod != 2;

    Biquad highPass, toneLowPass, shelf, hump, eraLowPass;
    designOnePoleHighPass (highPass, fs, era.highPassHz);
    designOnePoleLowPass (toneLowPass, fs, 1100.0 * std::pow (4.2, t));
    designHighShelf (shelf, fs, 1450.0, 0.707, (t - 0.5) * 11.0);
    designPeak (hump, fs, 720.0, 1.15, era.humpDb);
    designOnePoleLowPass (eraLowPass, fs, era.lowPassHz);
    const double level = 2.35 * audioTaper (v) * (k.mod == 2 ? 0.45 : 1.0) + 0.05;

    return 0.35 * biquadResponse (highPass, hz, fs) * diodeStageResponse (stage, hz, fs) * dcBlockerResponse (3.4, hz, fs)
           * biquadResponse (toneLowPass, hz, fs) * biquadResponse (shelf, hz, fs) * biquadResponse (hump, hz, fs)
           * biquadResponse (eraLowPass, hz, fs) * level * 0.95;
}
} // namespace

// Every knob at its ends and mid travel, every era and diode choice: the measured gain of a
// quiet sine (the diodes barely conduct) against the circuit's response at three frequencies.
TEST (Model808, SmallSignalResponseFollowsEveryControl)
{
    const std::vector<std::pair<std::string, Controls808>> rows = {
        { "all at mid travel", {} },
        { "drive 0", { 0.0, 5.0, 5.0, 0, 0 } },
        { "drive 10", { 10.0, 5.0, 5.0, 0, 0 } },
        { "tone 0", { 5.0, 0.0, 5.0, 0, 0 } },
        { "tone 10", { 5.0, 10.0, 5.0, 0, 0 } },
        { "level 0", { 5.0, 5.0, 0.0, 0, 0 } },
        { "level 10", { 5.0, 5.0, 10.0, 0, 0 } },
        { "TS9", { 5.0, 5.0, 5.0, 1, 0 } },
        { "TS10", { 5.0, 5.0, 5.0, 2, 0 } },
        { "asymmetric diodes", { 5.0, 5.0, 5.0, 0, 1 } },
        { "lifted diodes", { 5.0, 5.0, 10.0, 0, 2 } },
    };
    constexpr double amplitude = 3.0e-4;

    for (const auto& [name, k] : rows)
    {
        const Settings settings = { { "drive", (float) k.drive }, { "tone", (float) k.tone }, { "level", (float) k.level },
                                    { "era", (float) k.era }, { "clip_mod", (float) k.mod } };
        for (double hz : { 100.0, 1000.0, 6000.0 })
        {
            SCOPED_TRACE (name + " at " + std::to_string (hz) + " Hz");
            const auto out = run808 (settings, makeSine (hz, rate, 36000, amplitude));
            EXPECT_NEAR (toDb (sineGain (out, hz, amplitude, rate, 12000, 36000)), toDb (std::abs (response808 (k, hz))), 0.05);
        }
    }
}

TEST (Model808, SymmetricDiodesKeepEvenHarmonicsDownAsymmetricOnesDoNot)
{
    const auto input = makeSine (1000.0, rate, 48000, 0.5);
    const auto symmetric = run808 ({ { "drive", 8.0f }, { "clip_mod", 0.0f } }, input);
    const auto asymmetric = run808 ({ { "drive", 8.0f }, { "clip_mod", 1.0f } }, input);
    EXPECT_LT (harmonicDb (symmetric, 2), -60.0);
    EXPECT_GT (harmonicDb (asymmetric, 2), -35.0);
    EXPECT_GT (harmonicDb (symmetric, 3), -30.0) << "it does clip";
}

TEST (Model808, MoreDriveMeansMoreDistortion)
{
    const auto input = makeSine (1000.0, rate, 48000, 0.3);
    double previous = -200.0;
    for (float drive : { 0.0f, 3.0f, 6.0f, 10.0f })
    {
        const double third = harmonicDb (run808 ({ { "drive", drive } }, input), 3);
        EXPECT_GT (third, previous) << "drive " << drive;
        previous = third;
    }
}

TEST (Model808, LiftedDiodesAreLimitedOnlyByTheOpAmpSwing)
{
    // With no diode current the op-amp's 3.8 V swing is the only limiter: a loud input at full
    // drive comes out near the swing times the level factor, never above.
    const auto input = makeSine (200.0, rate, 48000, 1.0);
    const auto out = run808 ({ { "drive", 10.0f }, { "clip_mod", 2.0f }, { "level", 10.0f }, { "era", 1.0f } }, input);
    const double ceiling = 3.8 * (2.35 * 0.45 + 0.05) * 0.95;
    EXPECT_LT (peak (out, 24000), ceiling * 1.5); // filters may ring a little above the swing
    EXPECT_GT (peak (out, 24000), ceiling * 0.3);
}
