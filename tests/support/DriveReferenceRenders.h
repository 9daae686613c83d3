#pragma once

// Fixed renders of every drive model, used to hold the models' sound still while their code is
// reworked for speed: a short stereo guitar-like signal through each model at its defaults and
// at settings spread across its controls, switches and oversampling factors, one of them with a
// change of settings halfway. The generator (tests/tools/RenderDriveReferences.cpp) writes the
// renders once; the unit test renders again and compares.

#include "support/SignalTools.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace tsl::test::driveReferences
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int numSamples = 4800;

struct ReferenceCase
{
    Settings settings;     // applied before preparing
    Settings halfwayChange; // applied before the first block that starts at or after the middle
};

struct ModelReferences
{
    const char* fileName;
    juce::String uri;
    std::vector<ReferenceCase> cases;
};

// Left: a low E plucked at the start, then a loud A at 50 ms that drives every stage hard.
// Right: a quiet three-note chord entering at 10 ms over a little noise. The channels differ so
// that a mix-up between them shows.
inline std::array<std::vector<float>, 2> signal()
{
    std::array<std::vector<float>, 2> x { std::vector<float> (numSamples), std::vector<float> (numSamples) };
    const auto pluck = [] (double hz, double amplitude, double t) {
        if (t < 0.0)
            return 0.0;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin (2.0 * pi * hz * h * t) / (h * h);
        return amplitude * std::exp (-6.0 * t) * v;
    };

    std::uint32_t state = 12345u;
    for (int n = 0; n < numSamples; ++n)
    {
        const double t = n / sampleRate;
        state = state * 1664525u + 1013904223u;
        const double noise = 0.002 * (static_cast<double> (state >> 8) / 8388608.0 - 1.0);
        x[0][static_cast<size_t> (n)] = static_cast<float> (pluck (82.41, 0.5, t) + pluck (110.0, 0.9, t - 0.05));
        x[1][static_cast<size_t> (n)] = static_cast<float> (pluck (164.8, 0.12, t - 0.01) + pluck (246.9, 0.1, t - 0.01)
                                                            + pluck (329.6, 0.08, t - 0.01) + noise);
    }
    return x;
}

// The cases of each model: defaults; knobs high, other switch positions, another oversampling
// factor and a hot input; knobs low with the remaining switch positions; defaults that move to
// mid settings halfway.
inline const std::vector<ModelReferences>& allModels()
{
    static const std::vector<ModelReferences> models = {
        { "808.f32", "tsl://808",
          { { {}, {} },
            { { { "drive", 10.0f }, { "tone", 0.0f }, { "level", 3.0f }, { "era", 1.0f }, { "clip_mod", 1.0f }, { "os_mode", 0.0f }, { "in_gain", 12.0f } }, {} },
            { { { "drive", 0.0f }, { "tone", 10.0f }, { "level", 10.0f }, { "era", 2.0f }, { "clip_mod", 2.0f }, { "os_mode", 2.0f } }, {} },
            { {}, { { "drive", 8.0f }, { "tone", 2.0f }, { "clip_mod", 1.0f }, { "era", 2.0f } } } } },
        { "sd1.f32", "tsl://sd1",
          { { {}, {} },
            { { { "drive", 10.0f }, { "tone", 10.0f }, { "level", 3.0f }, { "voicing", 1.0f }, { "clip_sym", 1.0f }, { "os_mode", 2.0f }, { "in_gain", 12.0f } }, {} },
            { { { "drive", 0.0f }, { "tone", 0.0f }, { "level", 10.0f }, { "voicing", 1.0f }, { "os_mode", 0.0f } }, {} },
            { {}, { { "drive", 9.0f }, { "tone", 3.0f }, { "clip_sym", 1.0f } } } } },
        { "ocd.f32", "tsl://ocd",
          { { {}, {} },
            { { { "drive", 10.0f }, { "tone", 10.0f }, { "volume", 3.0f }, { "version", 0.0f }, { "hplp", 0.0f }, { "voltage", 1.0f }, { "os_mode", 2.0f }, { "in_gain", 12.0f } }, {} },
            { { { "drive", 0.0f }, { "tone", 0.0f }, { "volume", 10.0f }, { "version", 2.0f }, { "os_mode", 0.0f } }, {} },
            { {}, { { "drive", 9.0f }, { "tone", 2.0f }, { "voltage", 1.0f } } } } },
        { "centaur.f32", "tsl://centaur",
          { { {}, {} },
            { { { "gain", 10.0f }, { "treble", 10.0f }, { "output", 3.0f }, { "diodes", 1.0f }, { "os_mode", 2.0f }, { "in_gain", 12.0f } }, {} },
            { { { "gain", 0.0f }, { "treble", 0.0f }, { "output", 10.0f }, { "bypass_type", 1.0f }, { "os_mode", 0.0f } }, {} },
            { {}, { { "gain", 8.0f }, { "treble", 2.0f }, { "diodes", 1.0f } } } } },
        { "ds1.f32", "tsl://ds1",
          { { {}, {} },
            { { { "dist", 10.0f }, { "tone", 10.0f }, { "level", 3.0f }, { "era", 3.0f }, { "comp12", 0.0f }, { "os_mode", 2.0f }, { "in_gain", 12.0f } }, {} },
            { { { "dist", 0.0f }, { "tone", 0.0f }, { "level", 10.0f }, { "era", 1.0f }, { "os_mode", 0.0f } }, {} },
            { {}, { { "dist", 9.0f }, { "tone", 2.0f }, { "era", 2.0f } } } } },
        { "rat.f32", "tsl://rat",
          { { {}, {} },
            { { { "dist", 10.0f }, { "filter", 0.0f }, { "volume", 3.0f }, { "diodes", 3.0f }, { "opamp", 1.0f }, { "os_mode", 2.0f }, { "in_gain", 12.0f } }, {} },
            { { { "dist", 0.0f }, { "filter", 10.0f }, { "volume", 10.0f }, { "diodes", 1.0f }, { "velno", 1.0f }, { "os_mode", 0.0f } }, {} },
            { {}, { { "dist", 9.0f }, { "filter", 2.0f }, { "diodes", 2.0f } } } } },
        { "mt2.f32", "tsl://mt2",
          { { {}, {} },
            { { { "dist", 10.0f }, { "level", 3.0f }, { "low", 20.0f }, { "high", 20.0f }, { "mid", 15.0f }, { "mid_freq", 4700.0f }, { "mode", 1.0f }, { "os_mode", 1.0f }, { "in_gain", 12.0f } }, {} },
            { { { "dist", 0.0f }, { "level", 10.0f }, { "low", -20.0f }, { "high", -20.0f }, { "mid", -15.0f }, { "mid_freq", 240.0f }, { "routing", 1.0f }, { "os_mode", 0.0f } }, {} },
            { {}, { { "dist", 9.0f }, { "mid_freq", 2000.0f }, { "mode", 1.0f } } } } },
        { "bigmuff.f32", "tsl://bigmuff",
          { { {}, {} },
            { { { "sustain", 10.0f }, { "tone", 10.0f }, { "volume", 3.0f }, { "voicing", 2.0f }, { "os_mode", 2.0f }, { "in_gain", 12.0f } }, {} },
            { { { "sustain", 0.0f }, { "tone", 0.0f }, { "volume", 10.0f }, { "voicing", 3.0f }, { "tone_bypass", 1.0f }, { "os_mode", 0.0f } }, {} },
            { {}, { { "sustain", 9.0f }, { "tone", 2.0f }, { "voicing", 0.0f } } } } },
        { "rangemaster.f32", "tsl://rangemaster",
          { { {}, {} },
            { { { "boost", 10.0f }, { "hfe_temp", 10.0f }, { "in_cap", 2.0f }, { "os_mode", 2.0f }, { "in_gain", 12.0f } }, {} },
            { { { "boost", 0.0f }, { "hfe_temp", 0.0f }, { "in_cap", 1.0f }, { "os_mode", 0.0f } }, {} },
            { {}, { { "boost", 9.0f }, { "hfe_temp", 8.0f }, { "in_cap", 2.0f } } } } },
        { "fuzzface.f32", "tsl://fuzzface",
          { { {}, {} },
            { { { "fuzz", 10.0f }, { "volume", 3.0f }, { "guitar_vol", 10.0f }, { "q2_bias", 7.0f }, { "transistor", 1.0f }, { "os_mode", 2.0f }, { "in_gain", 12.0f } }, {} },
            { { { "fuzz", 0.0f }, { "volume", 10.0f }, { "guitar_vol", 1.0f }, { "q2_bias", 2.0f }, { "pickup_sim", 0.0f }, { "os_mode", 0.0f } }, {} },
            { {}, { { "fuzz", 4.0f }, { "guitar_vol", 5.0f }, { "q2_bias", 3.5f }, { "transistor", 1.0f } } } } },
        { "octavia.f32", "tsl://octavia",
          { { {}, {} },
            { { { "boost", 10.0f }, { "octave_mix", 100.0f }, { "volume", 3.0f }, { "voicing", 1.0f }, { "os_mode", 1.0f }, { "in_gain", 12.0f } }, {} },
            { { { "boost", 0.0f }, { "octave_mix", 0.0f }, { "volume", 10.0f }, { "os_mode", 0.0f } }, {} },
            { {}, { { "boost", 9.0f }, { "octave_mix", 50.0f }, { "voicing", 1.0f } } } } },
    };
    return models;
}

// The output channels of one case, left then right; a mono render takes the left input alone.
inline std::vector<float> render (const juce::String& uri, const ReferenceCase& c, int channels = 2)
{
    std::vector<float> out (static_cast<size_t> (channels * numSamples), 0.0f);
    auto module = makePreparedModule (uri, c.settings, sampleRate, blockSize, channels);
    if (module == nullptr)
        return {};

    const auto in = signal();
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    bool changed = false;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        if (! changed && start >= numSamples / 2)
        {
            for (const auto& [id, value] : c.halfwayChange)
                setParameter (*module, id, value);
            changed = true;
        }
        const int n = std::min (blockSize, numSamples - start);
        buffer.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, in[static_cast<size_t> (ch)].data() + start, n);
        module->processBlock (buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
            std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n, out.begin() + ch * numSamples + start);
    }
    return out;
}

// All cases of a model, one after the other.
inline std::vector<float> renderModel (const ModelReferences& model)
{
    std::vector<float> all;
    for (const auto& c : model.cases)
    {
        const auto one = render (model.uri, c);
        all.insert (all.end(), one.begin(), one.end());
    }
    return all;
}

// The files hold raw 32-bit floats in the machine's byte order (little-endian on every platform
// that Tessel builds for).
inline bool writeFloats (const std::string& path, const std::vector<float>& data)
{
    std::ofstream file (path, std::ios::binary);
    file.write (reinterpret_cast<const char*> (data.data()), static_cast<std::streamsize> (data.size() * sizeof (float)));
    return file.good();
}

inline std::vector<float> readFloats (const std::string& path)
{
    std::ifstream file (path, std::ios::binary | std::ios::ate);
    if (! file)
        return {};
    const auto bytes = static_cast<size_t> (file.tellg());
    std::vector<float> data (bytes / sizeof (float));
    file.seekg (0);
    file.read (reinterpret_cast<char*> (data.data()), static_cast<std::streamsize> (data.size() * sizeof (float)));
    return data;
}
} // namespace tsl::test::driveReferences
