#include "models/time/TslDODFX45Processor.h"

#include "dsp/BbdClockCutoff.h"
#include "dsp/FastTanh.h"
#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"
#include "models/time/TimeParameters.h"

#include <cmath>

namespace tsl
{
namespace
{
    constexpr double lineMs[TslDODFX45Processor::numLines] = { 6.9, 13.3, 21.7, 32.1, 44.3 };
    constexpr float lineMsFloat[TslDODFX45Processor::numLines] = { 6.9f, 13.3f, 21.7f, 32.1f, 44.3f };
    constexpr double filterQ = 0.94;

    float sizeFor (float percent) { return juce::jlimit (0.4f, 1.5f, percent * 0.01f); }
    float decayFor (float percent) { return juce::jlimit (0.1f, 0.92f, percent * 0.01f); }
} // namespace

TslDODFX45Processor::TslDODFX45Processor()
    : TimeEffectBase ("Tessel DOD FX45 BBD", createParameterLayout(), "tsl://fx45", "Reverb")
{
    sizeValue = parameters.getRawParameterValue ("size");
    decayValue = parameters.getRawParameterValue ("decay");
    colorValue = parameters.getRawParameterValue ("color");
    voiceValue = parameters.getRawParameterValue ("voice");
    killDryValue = parameters.getRawParameterValue ("kill_dry");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslDODFX45Processor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (ranged ("size", "Room Size", 40.0f, 150.0f, 0.5f, 1.0f, 95.0f));
    layout.add (ranged ("decay", "Decay", 10.0f, 92.0f, 0.5f, 1.0f, 64.0f));
    layout.add (knob ("color", "BBD Color", 5.0f));
    layout.add (choice ("voice", "BBD Clock", juce::StringArray { "Dark 1985 Stock", "Bright Clock" }, 0));
    layout.add (toggle ("kill_dry", "Kill-Dry", false));
    addCommonParameters (layout, 38.0f);
    return layout;
}

EditorSpec TslDODFX45Processor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("DOD FX45 BBD", "5-LINE ANALOG BBD MATRIX (5-45ms) // NO SPRINGS", "CIRCUIT 1985");
    spec.knobs = { { "size", "ROOM SIZE", "%" }, { "decay", "DECAY", "%" }, { "color", "BBD COLOR", "" } };
    spec.switches = { { "voice", "BBD CLOCK", false }, { "kill_dry", "KILL-DRY", true } };
    return spec;
}

juce::AudioProcessorEditor* TslDODFX45Processor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslDODFX45Processor::prepareEffect (double fs, int)
{
    // 90 ms holds the longest line at the largest room size.
    for (auto& line : lines)
        line.setSize (DelayLine::samplesFor (0.09, fs), 8);
    for (auto& filter : filters)
        filter.prepare (fs);
    for (auto* dc : { &dcLeft, &dcRight })
    {
        dc->setCutoff (6.0, fs);
        dc->clearState();
    }
}

void TslDODFX45Processor::resetEffect()
{
    for (auto& line : lines)
        line.clear();
    for (auto& filter : filters)
        filter.reset();
    dcLeft.clearState();
    dcRight.clearState();
}

void TslDODFX45Processor::updateEffect (double)
{
    size = sizeFor (sizeValue->load());
    decay = decayFor (decayValue->load());
    killDry = isOn (killDryValue);

    // Colour drives the limiter harder and raises the clock-to-cutoff factor; the bright clock
    // starts from a higher factor.
    const double colour = static_cast<double> (colorValue->load()) * 0.1;
    drive = static_cast<float> (colour) * 0.45f + 1.05f;
    const double clockFactor = colour * 0.1 + (isOn (voiceValue) ? 0.44 : 0.3);

    for (int i = 0; i < numLines; ++i)
    {
        const double delaySeconds = static_cast<double> (size) * lineMs[i] * 0.001;
        filters[i].setCutoff (bbdClockCutoff (1024.0, delaySeconds, clockFactor), filterQ);
    }
}

void TslDODFX45Processor::processEffectSample (float& left, float& right)
{
    const float input = (left + right) * 0.5f * 0.55f;
    const auto fs = static_cast<float> (sampleRate);

    // All five lines are read and filtered before any is written, so that the feedback mixes
    // this sample's outputs: 0.4 x their sum minus each line's own output is an orthogonal
    // matrix for five lines, and the loop gain is the decay alone. Mixing the previous sample's
    // sum into this sample's outputs instead would let the high end recirculate above unity.
    float y[numLines];
    float sum = 0.0f;
    for (int i = 0; i < numLines; ++i)
    {
        const float delay = lineMsFloat[i] * size * 0.001f * fs;
        y[i] = static_cast<float> (filters[i].process (static_cast<double> (lines[i].readCubic (delay))));
        sum += y[i];
    }

    const float common = sum * 0.2f * 2.0f;
    const float loopGain = decay * 0.84f;
    for (int i = 0; i < numLines; ++i)
        lines[i].write (fastTanh (((common - y[i]) * loopGain + input) * drive) / drive);

    left = static_cast<float> (dcLeft.process (static_cast<double> ((y[0] - y[2] + y[4]) * 0.46f)));
    right = static_cast<float> (dcRight.process (static_cast<double> ((y[1] - y[3] + y[4]) * 0.46f)));
}

double TslDODFX45Processor::effectTailSeconds() const
{
    // The matrix is lossless, so each pass through a line loses the decay alone, less whatever the
    // filters take; the resonant low-pass can give back up to its peak, Q / sqrt(1 - 1 / 4Q^2).
    // The slowest decay is a pass through the longest line every time.
    const double filterPeak = filterQ / std::sqrt (1.0 - 1.0 / (4.0 * filterQ * filterQ));
    const double longestLine = static_cast<double> (sizeFor (sizeValue->load())) * lineMs[numLines - 1] * 0.001;
    const double loopGain = static_cast<double> (decayFor (decayValue->load())) * 0.84 * filterPeak;
    return feedbackTailSeconds (longestLine, loopGain, 0.05);
}
} // namespace tsl
