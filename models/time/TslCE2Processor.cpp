/*
 * Turns each channel into a swept, wet-only chorus signal: the input is shelved, band-limited and
 * softly clipped into a delay line, then read back at a moving distance, filtered and
 * de-emphasised. One LFO drives both channels. The sample step relies on lines and fixed filters
 * set up by prepareEffect, and on the plain fields and shelf coefficients that updateEffect
 * derives from the parameters, so both must run before it.
 */
#include "models/time/TslCE2Processor.h"

#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"
#include "models/time/TimeParameters.h"

#include <algorithm>
#include <cmath>

namespace tsl
{
TslCE2Processor::TslCE2Processor()
    : TimeEffectBase ("Tessel CE-2 Chorus", createParameterLayout(), "tsl://ce2", "Chorus / Ensemble")
{
    // Each ID must match one in createParameterLayout: JUCE returns null for an unknown ID, and
    // updateEffect loads through these pointers without a check.
    rateValue = parameters.getRawParameterValue ("rate");
    depthValue = parameters.getRawParameterValue ("depth");
    emphasisValue = parameters.getRawParameterValue ("emph");
    chipValue = parameters.getRawParameterValue ("chip");
    stereoValue = parameters.getRawParameterValue ("stereo");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslCE2Processor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (ranged ("rate", "Rate", 0.3f, 3.5f, 0.01f, 0.5f, 0.85f));
    layout.add (ranged ("depth", "Depth", 0.0f, 100.0f, 0.5f, 1.0f, 55.0f));
    layout.add (knob ("emph", "Mid Focus", 5.0f));
    // The order matters: updateEffect reads this choice as a switch, and the second entry selects
    // the lower headroom.
    layout.add (choice ("chip", "BBD Chip", juce::StringArray { "MN3007 (Early High-HR)", "MN3207 (Late Warm)" }, 0));
    layout.add (toggle ("stereo", "Stereo CE-2W", true));
    addCommonParameters (layout, 50.0f);
    return layout;
}

EditorSpec TslCE2Processor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("CE-2 CHORUS", "STRICT TRIANGLE LFO (0.3-3.5Hz) // 5kHz BBD MN3007", "CIRCUIT 1979");
    spec.knobs = { { "rate", "RATE", " Hz" }, { "depth", "DEPTH", "%" }, { "emph", "MID FOCUS", "" } };
    spec.switches = { { "chip", "BBD CHIP", false }, { "stereo", "STEREO", true } };
    return spec;
}

juce::AudioProcessorEditor* TslCE2Processor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslCE2Processor::prepareEffect (double fs, int)
{
    for (auto& ch : channels)
    {
        ch.line.setSize (DelayLine::samplesFor (0.035, fs), 8);
        // Comes before setCutoff, which is not given the sample rate itself. These cutoffs follow
        // no parameter, so updateEffect leaves them alone.
        ch.writeFilter.prepare (fs);
        ch.readFilter.prepare (fs);
        ch.writeFilter.setCutoff (5000.0, 0.9);
        ch.readFilter.setCutoff (5800.0, 0.85);
        ch.dc.setCutoff (5.0, fs);
        ch.dc.clearState();
    }
    lfo.prepare (fs);
}

void TslCE2Processor::resetEffect()
{
    for (auto& ch : channels)
    {
        ch.line.clear();
        ch.writeFilter.reset();
        ch.readFilter.reset();
        ch.dc.clearState();
    }
}

void TslCE2Processor::updateEffect (double fs)
{
    rate = juce::jlimit (0.3, 3.5, static_cast<double> (rateValue->load()));
    depth = static_cast<double> (depthValue->load()) * 0.01;
    headroom = isOn (chipValue) ? 0.75 : 1.35;
    stereo = isOn (stereoValue);

    // A setting of 5 gives 2.25 + 1.5 = 3.75 dB before the line and about -2.81 dB after it, so
    // the cut undoes only part of the boost.
    const double emphasisDb = static_cast<double> (emphasisValue->load()) * 4.5 * 0.1 + 1.5;
    for (auto& ch : channels)
    {
        designHighShelf (ch.preEmphasis, fs, 1400.0, 0.707, emphasisDb);
        designHighShelf (ch.deEmphasis, fs, 1600.0, 0.707, -0.75 * emphasisDb);
    }
}

void TslCE2Processor::processEffectSample (float& left, float& right)
{
    // Advanced once per sample, outside the channel loop; inside it the sweep would run at twice
    // the rate.
    const double phase = lfo.advance (rate);
    float* io[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];

        const double tri = triangleWave (shiftedPhase (phase, (stereo && c == 1) ? 0.5 : 0.0));
        // With the triangle between -1 and 1, full depth spans 6.4 to 13.2 ms, well within the 35
        // ms line.
        const double delayMs = 9.8 + 3.4 * depth * tri;

        const double w = ch.writeFilter.process (ch.preEmphasis.process (static_cast<double> (*io[c])));
        // Quiet signals pass at about unity gain and peaks level off at the headroom: w = 1
        // becomes about 0.85 with 1.35, and about 0.65 with 0.75.
        ch.line.write (static_cast<float> (headroom * std::tanh (w / headroom)));

        // Read after the write: delay 1 would return the sample just written.
        const auto d = static_cast<float> (std::max (delayMs * 0.001 * sampleRate, 2.0));
        // The distance is rarely a whole number of samples (9.8 ms is 470.4 at 48 kHz), hence the
        // interpolated read.
        const double v = ch.line.readCubic (d);
        *io[c] = static_cast<float> (ch.dc.process (ch.deEmphasis.process (ch.readFilter.process (v))));
    }
}
} // namespace tsl
