#include "models/time/TslDD2Processor.h"

#include "dsp/SampleSanitizer.h"
#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"
#include "models/time/TimeParameters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tsl
{
TslDD2Processor::TslDD2Processor()
    : TimeEffectBase ("Tessel DD-2 / SDE-3000", createParameterLayout(), "tsl://dd2", "Delay / Echo")
{
    timeValue = parameters.getRawParameterValue ("time");
    feedbackValue = parameters.getRawParameterValue ("feedback");
    lowPassValue = parameters.getRawParameterValue ("lpf_hz");
    voiceValue = parameters.getRawParameterValue ("voice");
    phaseInvertValue = parameters.getRawParameterValue ("phase_inv");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslDD2Processor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (ranged ("time", "Delay Time", 12.0f, 800.0f, 0.5f, 0.48f, 360.0f));
    layout.add (ranged ("feedback", "Feedback", 0.0f, 98.0f, 0.5f, 1.0f, 42.0f));
    layout.add (ranged ("lpf_hz", "Analog LPF", 1800.0f, 12000.0f, 10.0f, 0.4f, 6400.0f));
    layout.add (choice ("voice", "Voicing", juce::StringArray { "DD-2 12-Bit (1983)", "SDE-3000 Modulated" }, 0));
    layout.add (toggle ("phase_inv", "SDE Phase Inv", false));
    addCommonParameters (layout, 38.0f);
    return layout;
}

EditorSpec TslDD2Processor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("DD-2 / SDE-3000", "12-BIT COMPANDED DIGITAL // ANALOG FEEDBACK LPF", "CIRCUIT 1983");
    spec.knobs = { { "time", "TIME", " ms" }, { "feedback", "FEEDBACK", "%" }, { "lpf_hz", "ANALOG LPF", " Hz" } };
    spec.switches = { { "voice", "VOICING", false }, { "phase_inv", "SDE PHASE INV", true } };
    return spec;
}

juce::AudioProcessorEditor* TslDD2Processor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

namespace
{
    // The converters' code for a magnitude m in [0, 1]: round (2048 ln(1 + 63 m) / ln 64).
    double companderCode (double magnitude) noexcept
    {
        return std::round (std::log1p (63.0 * magnitude) / std::log1p (63.0) * 2048.0);
    }

    // The converters as tables, built once: what each code expands to, (64^q - 1) / 63 for
    // q = c / 2048, and where each code begins, so that a sample costs a few lookups and
    // comparisons instead of a logarithm, a rounding and a power, with the very same results.
    //
    // threshold[c] is the smallest magnitude whose code is c or more (found among the doubles
    // next to the formula's inverse, since the rounded logarithm decides); the code of m is then
    // the last c with threshold[c] <= m. firstCode narrows that search: 1 + 63 m lies within
    // [1, 64], and its exponent and top nine mantissa bits split that range into pieces that
    // span at most two codes each; the entry is a code at or below every code in its piece.
    struct CompanderTables
    {
        static constexpr int numCodes = 2049;
        static constexpr int pieceBits = 9;

        std::array<double, numCodes> expanded {};
        std::array<double, numCodes + 1> threshold {};
        std::array<std::uint16_t, 7 << pieceBits> firstCode {};

        static int pieceOf (double magnitude) noexcept
        {
            const double u = 1.0 + 63.0 * magnitude;
            std::uint64_t bits;
            std::memcpy (&bits, &u, sizeof bits);
            return static_cast<int> ((bits >> (52 - pieceBits)) - (std::uint64_t { 1023 } << pieceBits));
        }

        CompanderTables()
        {
            constexpr double infinity = std::numeric_limits<double>::infinity();
            for (int c = 0; c < numCodes; ++c)
                expanded[static_cast<size_t> (c)] = (std::pow (64.0, static_cast<double> (c) * (1.0 / 2048.0)) - 1.0) / 63.0;

            threshold[0] = 0.0;
            for (int c = 1; c < numCodes; ++c)
            {
                // Start at the exact inverse of the half-way point and walk to the first double
                // whose code is c; the rounding errors involved are a few units in the last place.
                double m = std::expm1 ((c - 0.5) / 2048.0 * std::log1p (63.0)) / 63.0;
                while (companderCode (m) >= c)
                    m = std::nextafter (m, 0.0);
                while (companderCode (m) < c)
                    m = std::nextafter (m, infinity);
                threshold[static_cast<size_t> (c)] = m;
            }
            threshold[numCodes] = infinity;

            // Each piece's lower edge, less a little, gives a code at or below the piece's own.
            for (size_t piece = 0; piece < firstCode.size(); ++piece)
            {
                const auto edgeBits = (static_cast<std::uint64_t> (piece) + (std::uint64_t { 1023 } << pieceBits)) << (52 - pieceBits);
                double edgeU;
                std::memcpy (&edgeU, &edgeBits, sizeof edgeU);
                const double edge = juce::jlimit (0.0, 1.0, (edgeU - 1.0) / 63.0 * (1.0 - 1.0e-12));
                firstCode[piece] = static_cast<std::uint16_t> (companderCode (edge));
            }
        }

        double quantise (double v) const noexcept
        {
            const double k = std::clamp (v, -1.0, 1.0);
            const double m = std::abs (k);
            if (! (m <= 1.0))
                return k; // only a NaN input gets here, and passes on as NaN
            int c = firstCode[static_cast<size_t> (pieceOf (m))];
            while (m >= threshold[static_cast<size_t> (c + 1)]) // the last entry is infinite
                ++c;
            return std::copysign (expanded[static_cast<size_t> (c)], k);
        }
    };

    const CompanderTables& companderTables()
    {
        static const CompanderTables tables;
        return tables;
    }
} // namespace

double TslDD2Processor::quantise12BitCompanded (double v) noexcept
{
    return companderTables().quantise (v);
}

void TslDD2Processor::prepareEffect (double fs, int)
{
    companderTables(); // built here, off the audio thread
    for (auto& ch : channels)
    {
        ch.line.setSize (DelayLine::samplesFor (1.1, fs), 8);
        designLowPass (ch.analogLowPass, fs, 6400.0, 0.707);
        ch.dc.setCutoff (5.0, fs);
        ch.dc.clearState();
    }
    lfo.prepare (fs);
    smoothedDelayMs = 360.0;
}

void TslDD2Processor::resetEffect()
{
    for (auto& ch : channels)
    {
        ch.line.clear();
        ch.analogLowPass.clearState();
        ch.dc.clearState();
    }
}

void TslDD2Processor::updateEffect (double fs)
{
    targetDelayMs = static_cast<double> (timeValue->load());
    feedback = juce::jlimit (0.0, 0.98, static_cast<double> (feedbackValue->load()) * 0.01);
    sdeModulation = isOn (voiceValue);
    phaseInvert = isOn (phaseInvertValue);

    const auto cutoff = static_cast<double> (lowPassValue->load());
    for (auto& ch : channels)
        designLowPass (ch.analogLowPass, fs, cutoff, 0.707);
}

double TslDD2Processor::effectTailSeconds() const
{
    const double delaySeconds = static_cast<double> (timeValue->load()) * 0.001;
    const double loopGain = juce::jlimit (0.0, 0.98, static_cast<double> (feedbackValue->load()) * 0.01);
    // Half a second on top for the glide, the modulation and the low-pass's ring.
    return feedbackTailSeconds (delaySeconds, loopGain, 0.5);
}

void TslDD2Processor::processEffectSample (float& left, float& right)
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    smoothedDelayMs += (targetDelayMs - smoothedDelayMs) * 0.002;
    const double phase = lfo.advance (0.55);
    float* io[2] = { &left, &right };

    // The right channel's sweep runs half a cycle behind the left one, which is the same sweep
    // with its sign turned: one sine serves both.
    const double sweepMs = sdeModulation ? 1.6 * std::sin (twoPi * phase) : 0.0;

    for (int c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];

        const double modMs = c == 0 ? sweepMs : -sweepMs;

        // Read before the write: delay d returns the input of d samples ago.
        const auto d = static_cast<float> (std::max ((modMs + smoothedDelayMs) * 0.001 * sampleRate, 4.0));
        const double e = quantise12BitCompanded (ch.line.readCubic (d));
        const double y = ch.dc.process (ch.analogLowPass.process (e));

        const double x = static_cast<double> (*io[c]);
        *io[c] = static_cast<float> ((phaseInvert && c == 1) ? -y : y);

        // The repeats keep their polarity in the line; only the right output is inverted.
        ch.line.write (static_cast<float> (sanitizeSample (std::tanh (1.05 * (x + y * feedback)) / 1.05)));
    }
}
} // namespace tsl
