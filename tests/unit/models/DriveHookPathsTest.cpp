// Every drive model carries its chain twice: the per-sample hook (processModelSample, one
// channel's oversampled samples one at a time) and the block hook that the base calls
// (processModelBlock, in stages over the block, a stereo pair in two lanes). The two must give the
// same sound. Each model runs here twice through the whole processor, once as built and once with
// its block hook replaced by the base's own, which calls the per-sample hook on every sample.
// Both get the same settings and the same input in the same irregular blocks, and must agree to
// the solvers' tolerance: at defaults and at settings across every control and every switch
// choice, with switches flipped under signal, at a quiet and a hot input level, in stereo and in
// mono, at 2x, 4x and 8x oversampling, and at defaults also at 8 and 192 kHz.

#include "models/drive/Tsl808Processor.h"
#include "models/drive/TslBigMuffProcessor.h"
#include "models/drive/TslCentaurProcessor.h"
#include "models/drive/TslDS1Processor.h"
#include "models/drive/TslFuzzFaceProcessor.h"
#include "models/drive/TslMT2Processor.h"
#include "models/drive/TslOCDProcessor.h"
#include "models/drive/TslOctaviaProcessor.h"
#include "models/drive/TslRATProcessor.h"
#include "models/drive/TslRangemasterProcessor.h"
#include "models/drive/TslSD1Processor.h"
#include "support/DriveReferenceRenders.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace tsl;
using namespace tsl::test;

constexpr double defaultRate = 48000.0;
constexpr int maxBlockSize = 256;
// Host blocks of uneven lengths, so that the block hook meets short, odd and chunk-crossing blocks.
constexpr int blockPattern[] = { 256, 37, 128, 1, 200, 255, 64, 129, 90 };

// How often a model's per-sample hook has run.
struct SampleHookCounter
{
    long long sampleHookCalls = 0;
};

// A model whose block hook is the base's: every oversampled sample goes through the model's
// per-sample hook, each channel completely and in channel order.
template <typename Model>
class PerSampleModel final : public Model, public SampleHookCounter
{
protected:
    double processModelSample (int channel, double x) override
    {
        ++sampleHookCalls;
        return Model::processModelSample (channel, x);
    }

    void processModelBlock (double* const* io, int numChannels, int numSamples) override
    {
        PedalProcessorBase::processModelBlock (io, numChannels, numSamples);
    }
};

// One model as built (block path) and the same model on its per-sample path.
struct TwoPaths
{
    std::unique_ptr<PedalProcessorBase> blockPath;
    std::unique_ptr<PedalProcessorBase> samplePath;
    const SampleHookCounter* samplePathCounter = nullptr;
};

template <typename Model>
TwoPaths makeTwoPaths()
{
    auto perSample = std::make_unique<PerSampleModel<Model>>();
    const SampleHookCounter* counter = perSample.get();
    return { std::make_unique<Model>(), std::move (perSample), counter };
}

struct HookCase
{
    Settings settings;      // applied before preparing
    Settings halfwayChange; // applied before the first block that starts at or after the middle
};

struct ModelHooks
{
    std::string name;
    TwoPaths (*make)();
    std::vector<HookCase> cases;
};

void PrintTo (const ModelHooks& model, std::ostream* os) { *os << model.name; }

// Left: a low E, then a loud A that drives every stage hard; right: a quiet chord over a little
// noise (the drive references' signal), then 1200 samples of silence after an abrupt stop.
// Scaled by `level`; a mono run takes the left input alone.
std::array<std::vector<float>, 2> hookSignal (double level)
{
    auto x = driveReferences::signal();
    for (auto& channel : x)
    {
        for (auto& v : channel)
            v = static_cast<float> (v * level);
        channel.resize (channel.size() + 1200, 0.0f);
    }
    return x;
}

std::vector<std::vector<float>> render (PedalProcessorBase& model, const HookCase& c, const std::array<std::vector<float>, 2>& input,
                                        int numChannels, double sampleRate)
{
    for (const auto& [id, value] : c.settings)
        setParameter (model, id, value);
    prepare (model, sampleRate, maxBlockSize, numChannels);

    const int total = static_cast<int> (input[0].size());
    std::vector<std::vector<float>> out (static_cast<size_t> (numChannels), std::vector<float> (input[0].size()));
    juce::AudioBuffer<float> buffer (numChannels, maxBlockSize);
    juce::MidiBuffer midi;
    bool changed = false;
    size_t nextLength = 0;
    for (int start = 0, n = 0; start < total; start += n)
    {
        if (! changed && start >= total / 2)
        {
            for (const auto& [id, value] : c.halfwayChange)
                setParameter (model, id, value);
            changed = true;
        }
        n = std::min (blockPattern[nextLength++ % std::size (blockPattern)], total - start);
        buffer.setSize (numChannels, n, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, input[static_cast<size_t> (ch)].data() + start, n);
        model.processBlock (buffer, midi);
        for (int ch = 0; ch < numChannels; ++ch)
            std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n, out[static_cast<size_t> (ch)].begin() + start);
    }
    return out;
}

// Energy of the difference against the energy of the block path's output, in dB.
double differenceDb (const std::vector<float>& samplePath, const std::vector<float>& blockPath)
{
    double signalEnergy = 0.0, errorEnergy = 0.0;
    for (size_t k = 0; k < blockPath.size(); ++k)
    {
        const double e = static_cast<double> (samplePath[k]) - blockPath[k];
        signalEnergy += static_cast<double> (blockPath[k]) * blockPath[k];
        errorEnergy += e * e;
    }
    return 10.0 * std::log10 (std::max (errorEnergy, 1.0e-300) / std::max (signalEnergy, 1.0e-300));
}

std::string describe (const HookCase& c)
{
    juce::String text = "settings";
    for (const auto& [id, value] : c.settings)
        text << " " << id << "=" << value;
    if (! c.halfwayChange.empty())
    {
        text << ", halfway";
        for (const auto& [id, value] : c.halfwayChange)
            text << " " << id << "=" << value;
    }
    return text.toStdString();
}

// Per model: defaults; knobs high with some switch choices and 8x (2x for the models that default
// to 8x); knobs low with the remaining choices and 2x; mid settings whose switches flip halfway.
const std::vector<ModelHooks>& allModels()
{
    static const std::vector<ModelHooks> models = {
        { "TS808", makeTwoPaths<Tsl808Processor>,
          { { {}, {} },
            { { { "drive", 10.0f }, { "tone", 0.0f }, { "level", 3.0f }, { "era", 1.0f }, { "clip_mod", 1.0f }, { "os_mode", 2.0f } }, {} },
            { { { "drive", 0.0f }, { "tone", 10.0f }, { "level", 10.0f }, { "era", 2.0f }, { "clip_mod", 2.0f }, { "os_mode", 0.0f } }, {} },
            { { { "drive", 7.0f }, { "tone", 3.0f }, { "clip_mod", 2.0f } }, { { "era", 2.0f }, { "clip_mod", 0.0f }, { "tone", 8.0f } } } } },
        { "SD1", makeTwoPaths<TslSD1Processor>,
          { { {}, {} },
            { { { "drive", 10.0f }, { "tone", 10.0f }, { "level", 3.0f }, { "voicing", 1.0f }, { "clip_sym", 1.0f }, { "os_mode", 2.0f } }, {} },
            { { { "drive", 0.0f }, { "tone", 0.0f }, { "level", 10.0f }, { "clip_sym", 1.0f }, { "os_mode", 0.0f } }, {} },
            { { { "drive", 7.0f } }, { { "voicing", 1.0f }, { "clip_sym", 1.0f }, { "tone", 2.0f } } } } },
        { "OCD", makeTwoPaths<TslOCDProcessor>,
          { { {}, {} },
            { { { "drive", 10.0f }, { "tone", 10.0f }, { "volume", 3.0f }, { "version", 0.0f }, { "hplp", 0.0f }, { "voltage", 1.0f }, { "os_mode", 2.0f } }, {} },
            { { { "drive", 0.0f }, { "tone", 0.0f }, { "volume", 10.0f }, { "version", 2.0f }, { "os_mode", 0.0f } }, {} },
            { { { "drive", 7.0f } }, { { "version", 0.0f }, { "hplp", 0.0f }, { "voltage", 1.0f }, { "tone", 2.0f } } } } },
        { "Centaur", makeTwoPaths<TslCentaurProcessor>,
          { { {}, {} },
            { { { "gain", 10.0f }, { "treble", 10.0f }, { "output", 3.0f }, { "diodes", 1.0f }, { "os_mode", 2.0f } }, {} },
            { { { "gain", 0.0f }, { "treble", 0.0f }, { "output", 10.0f }, { "bypass_type", 1.0f }, { "os_mode", 0.0f } }, {} },
            { { { "gain", 7.0f } }, { { "diodes", 1.0f }, { "treble", 2.0f } } } } },
        { "DS1", makeTwoPaths<TslDS1Processor>,
          { { {}, {} },
            { { { "dist", 10.0f }, { "tone", 10.0f }, { "level", 3.0f }, { "era", 3.0f }, { "comp12", 0.0f }, { "os_mode", 2.0f } }, {} },
            { { { "dist", 0.0f }, { "tone", 0.0f }, { "level", 10.0f }, { "era", 1.0f }, { "os_mode", 0.0f } }, {} },
            { { { "dist", 5.0f }, { "tone", 7.0f }, { "era", 2.0f } }, { { "era", 1.0f }, { "comp12", 0.0f }, { "dist", 9.0f } } } } },
        { "RAT", makeTwoPaths<TslRATProcessor>,
          { { {}, {} },
            { { { "dist", 10.0f }, { "filter", 0.0f }, { "volume", 3.0f }, { "diodes", 3.0f }, { "opamp", 1.0f }, { "os_mode", 2.0f } }, {} },
            { { { "dist", 0.0f }, { "filter", 10.0f }, { "volume", 10.0f }, { "diodes", 1.0f }, { "velno", 1.0f }, { "os_mode", 0.0f } }, {} },
            // The 0 dB shelf that the block hook leaves out comes into play halfway.
            { { { "dist", 7.0f }, { "filter", 6.0f }, { "diodes", 2.0f } }, { { "opamp", 1.0f }, { "velno", 1.0f } } } } },
        { "MT2", makeTwoPaths<TslMT2Processor>,
          { { {}, {} },
            { { { "dist", 10.0f }, { "level", 3.0f }, { "low", 20.0f }, { "high", 20.0f }, { "mid", 15.0f }, { "mid_freq", 4700.0f }, { "mode", 1.0f }, { "os_mode", 1.0f } }, {} },
            { { { "dist", 0.0f }, { "level", 10.0f }, { "low", -20.0f }, { "high", -20.0f }, { "mid", -15.0f }, { "mid_freq", 240.0f }, { "routing", 1.0f }, { "os_mode", 0.0f } }, {} },
            // The routing shelf that the block hook leaves out comes into play halfway.
            { { { "dist", 4.0f }, { "mid_freq", 2000.0f } }, { { "mode", 1.0f }, { "routing", 1.0f }, { "low", -6.0f } } } } },
        { "BigMuff", makeTwoPaths<TslBigMuffProcessor>,
          { { {}, {} },
            { { { "sustain", 10.0f }, { "tone", 10.0f }, { "volume", 3.0f }, { "voicing", 2.0f }, { "os_mode", 2.0f } }, {} },
            { { { "sustain", 0.0f }, { "tone", 0.0f }, { "volume", 10.0f }, { "voicing", 3.0f }, { "tone_bypass", 1.0f }, { "os_mode", 0.0f } }, {} },
            { { { "sustain", 8.0f }, { "voicing", 0.0f } }, { { "voicing", 3.0f }, { "tone", 2.0f } } } } },
        { "Rangemaster", makeTwoPaths<TslRangemasterProcessor>,
          { { {}, {} },
            { { { "boost", 10.0f }, { "hfe_temp", 10.0f }, { "in_cap", 2.0f }, { "os_mode", 2.0f } }, {} },
            { { { "boost", 0.0f }, { "hfe_temp", 0.0f }, { "in_cap", 1.0f }, { "os_mode", 0.0f } }, {} },
            { { { "boost", 8.0f } }, { { "in_cap", 2.0f }, { "hfe_temp", 8.0f } } } } },
        { "FuzzFace", makeTwoPaths<TslFuzzFaceProcessor>,
          { { {}, {} },
            { { { "fuzz", 10.0f }, { "volume", 3.0f }, { "guitar_vol", 10.0f }, { "q2_bias", 7.0f }, { "transistor", 1.0f }, { "os_mode", 2.0f } }, {} },
            { { { "fuzz", 0.0f }, { "volume", 10.0f }, { "guitar_vol", 1.0f }, { "q2_bias", 2.0f }, { "pickup_sim", 0.0f }, { "os_mode", 0.0f } }, {} },
            { { { "fuzz", 4.0f }, { "guitar_vol", 5.0f }, { "q2_bias", 3.5f } }, { { "transistor", 1.0f }, { "pickup_sim", 0.0f } } } } },
        { "Octavia", makeTwoPaths<TslOctaviaProcessor>,
          { { {}, {} },
            { { { "boost", 10.0f }, { "octave_mix", 100.0f }, { "volume", 3.0f }, { "voicing", 1.0f }, { "os_mode", 1.0f } }, {} },
            { { { "boost", 0.0f }, { "octave_mix", 0.0f }, { "volume", 10.0f }, { "os_mode", 0.0f } }, {} },
            { { { "boost", 5.0f }, { "octave_mix", 50.0f }, { "voicing", 1.0f } }, { { "voicing", 0.0f }, { "octave_mix", 20.0f } } } } },
    };
    return models;
}

// Renders one case on both paths of a fresh pair and compares them.
void expectPathsAgree (const ModelHooks& model, const HookCase& c, const std::array<std::vector<float>, 2>& input, int numChannels,
                       double sampleRate)
{
    auto paths = model.make();
    const auto blockOut = render (*paths.blockPath, c, input, numChannels, sampleRate);
    const auto sampleOut = render (*paths.samplePath, c, input, numChannels, sampleRate);

    // The per-sample path really ran, once per oversampled sample of every channel.
    const long long factor = PedalProcessorBase::oversamplingFactor (paths.samplePath->getOversamplingIndex());
    EXPECT_EQ (paths.samplePathCounter->sampleHookCalls, numChannels * factor * static_cast<long long> (input[0].size()));

    // Each channel against its own level, so that a quiet channel's error is not hidden by a loud one.
    for (size_t ch = 0; ch < blockOut.size(); ++ch)
    {
        SCOPED_TRACE ("channel " + std::to_string (ch));
        EXPECT_GT (rms (blockOut[ch]), 1.0e-5);
        EXPECT_LT (differenceDb (sampleOut[ch], blockOut[ch]), -120.0);
    }
}

class DriveHookPaths : public testing::TestWithParam<ModelHooks>
{
};

TEST_P (DriveHookPaths, PerSampleHookAndBlockHookGiveTheSameOutput)
{
    const auto& model = GetParam();
    for (const double level : { 0.1, 2.0 })
    {
        const auto input = hookSignal (level);
        for (const auto& c : model.cases)
        {
            // The defaults also at the lowest and highest host rates.
            const bool defaults = &c == &model.cases.front();
            const auto rates = defaults ? std::vector<double> { 8000.0, defaultRate, 192000.0 } : std::vector<double> { defaultRate };
            for (const double sampleRate : rates)
            {
                for (const int numChannels : { 2, 1 })
                {
                    SCOPED_TRACE (describe (c) + ", input level " + std::to_string (level) + ", " + std::to_string (numChannels)
                                  + " channel(s) at " + std::to_string (sampleRate) + " Hz");
                    expectPathsAgree (model, c, input, numChannels, sampleRate);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (AllDriveModels, DriveHookPaths, testing::ValuesIn (allModels()),
                          [] (const testing::TestParamInfo<ModelHooks>& info) { return info.param.name; });
} // namespace
