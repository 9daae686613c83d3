/*
 * Splits the input into a bass band, which skips the delays, and a high band, which feeds three
 * delay lines swept by sines. The voices are shared between the outputs, so the lines and LFOs are
 * indexed by voice and the filters by side. In each sample all three lines are written first, then
 * read, then blended and joined with the bass. updateEffect supplies the crossover and tone
 * filters and must run after prepareEffect and before the first sample.
 */
#include "models/time/TslCoronaProcessor.h"

#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"
#include "models/time/TimeParameters.h"

#include <cmath>

namespace tsl
{
namespace
{
// LFO phases are counted in cycles, so the sine needs them converted to radians.
constexpr double twoPi = 6.283185307179586476925286766559;

// Fixed settings of one voice, scaled at run time by the speed and depth controls.
struct CoronaVoice
{
    double rateFactor;   // of the speed control
    double phaseOffset;  // added to the voice's own LFO phase when its delay is read
    double depthFactor;  // of the common sweep depth
    double centreMs;
};

// Slightly different rates keep the three sweeps from locking together.
constexpr CoronaVoice coronaVoices[3] = {
    { 1.0, 0.0, 1.0, 8.0 },
    { 1.07, 0.333, 1.0, 11.3 },
    { 0.93, 0.667, 0.85, 14.2 },
};
} // namespace

TslCoronaProcessor::TslCoronaProcessor()
    : TimeEffectBase ("Tessel Corona Tri-Chorus", createParameterLayout(), "tsl://corona", "Chorus / Ensemble")
{
    // The IDs must agree with createParameterLayout; JUCE gives null for one it does not know, and
    // updateEffect loads through the pointers unchecked.
    speedValue = parameters.getRawParameterValue ("speed");
    depthValue = parameters.getRawParameterValue ("depth");
    toneValue = parameters.getRawParameterValue ("tone");
    crossoverValue = parameters.getRawParameterValue ("bass_xov");
    modeValue = parameters.getRawParameterValue ("mode");
    killDryValue = parameters.getRawParameterValue ("kill_dry");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslCoronaProcessor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (ranged ("speed", "Speed", 0.1f, 5.5f, 0.01f, 0.45f, 0.75f));
    layout.add (ranged ("depth", "Depth", 0.0f, 100.0f, 0.5f, 1.0f, 60.0f));
    layout.add (knob ("tone", "Tone", 7.0f));
    layout.add (ranged ("bass_xov", "Bass X-Over", 60.0f, 300.0f, 1.0f, 1.0f, 180.0f));
    layout.add (choice ("mode", "Engine", juce::StringArray { "Tri-Chorus (0/120/240)", "Classic SCF" }, 0));
    layout.add (toggle ("kill_dry", "Kill-Dry", false));
    addCommonParameters (layout, 48.0f);
    return layout;
}

EditorSpec TslCoronaProcessor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("CORONA TRI-CHORUS", "3-VOICE 0/120/240 DEG // BASS HPF CROSSOVER", "CIRCUIT 2011");
    spec.knobs = { { "speed", "SPEED", " Hz" }, { "depth", "DEPTH", "%" }, { "tone", "TONE", "" }, { "bass_xov", "BASS X-OVER", " Hz" } };
    spec.switches = { { "mode", "ENGINE", false }, { "kill_dry", "KILL-DRY", true } };
    return spec;
}

juce::AudioProcessorEditor* TslCoronaProcessor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslCoronaProcessor::prepareEffect (double fs, int)
{
    for (int k = 0; k < 3; ++k)
    {
        voiceLines[k].setSize (DelayLine::samplesFor (0.05, fs), 8);
        // Start a third of a cycle apart.
        voiceLfos[k].prepare (fs, k / 3.0);
    }
    for (auto& side : sides)
    {
        side.dc.setCutoff (5.0, fs);
        side.dc.clearState();
    }
}

void TslCoronaProcessor::resetEffect()
{
    for (auto& line : voiceLines)
        line.clear();
    for (auto& side : sides)
    {
        side.crossoverHighPass.clearState();
        side.crossoverLowPass.clearState();
        side.dc.clearState();
    }
}

void TslCoronaProcessor::updateEffect (double fs)
{
    speed = static_cast<double> (speedValue->load());
    depth = static_cast<double> (depthValue->load()) * 0.01;
    // Inverted because the three-voice engine is the first choice, which reads as off.
    triChorus = ! isOn (modeValue);
    killDry = isOn (killDryValue);

    // Exponential, so equal knob steps are equal frequency ratios: 0 gives 1800 Hz, 7 about 8.7
    // kHz and 10 gives 17.1 kHz.
    const double toneHz = 1800.0 * std::pow (9.5, static_cast<double> (toneValue->load()) * 0.1);
    const double crossoverHz = static_cast<double> (crossoverValue->load());
    for (auto& side : sides)
    {
        // Both halves of the split take the same frequency, so the dry bass gives way to the
        // voices at one point.
        designHighPass (side.crossoverHighPass, fs, crossoverHz, 0.707);
        designLowPass (side.crossoverLowPass, fs, crossoverHz, 0.707);
        designOnePoleLowPass (side.toneLowPass, fs, toneHz);
    }
}

void TslCoronaProcessor::processEffectSample (float& left, float& right)
{
    const double inL = static_cast<double> (left);
    const double inR = static_cast<double> (right);

    // The bass stays mono and dry, so the low end never smears.
    const double bass = 0.5 * (sides[0].crossoverLowPass.process (inL) + sides[1].crossoverLowPass.process (inR));
    const double highL = sides[0].crossoverHighPass.process (inL);
    const double highR = sides[1].crossoverHighPass.process (inR);

    voiceLines[0].write (static_cast<float> (highL));
    voiceLines[1].write (static_cast<float> (highR));
    // Halved so that identical left and right signals reach this voice at the same level as the
    // other two.
    voiceLines[2].write (static_cast<float> (0.5 * (highR + highL)));

    // Read after the writes: delay 1 would return the sample just written.
    const double sweepMs = depth * 3.8;
    double r[3];
    for (int k = 0; k < 3; ++k)
    {
        const auto& voice = coronaVoices[k];
        // The start phase and the table offset add up: voice 1 begins near 1/3 + 0.333 = 0.667,
        // and voice 2 near 2/3 + 0.667, the same point as 0.333. They still start a third apart,
        // then drift: at a speed of 0.75 Hz voice 1 gains a full cycle on voice 0 about every 19
        // seconds.
        const double phase = shiftedPhase (voiceLfos[k].advance (voice.rateFactor * speed), voice.phaseOffset);
        // The read needs no lower limit while these numbers hold: at full depth the shortest delay
        // is voice 0's 8 - 3.8 = 4.2 ms, about 185 samples at 44.1 kHz. The longest is voice 2's
        // 14.2 + 3.23 = 17.43 ms, inside the 50 ms line. Check both ends when changing the table
        // or the sweep.
        const double delayMs = std::sin (twoPi * phase) * voice.depthFactor * sweepMs + voice.centreMs;
        r[k] = voiceLines[k].readCubic (static_cast<float> (delayMs * 0.001 * sampleRate));
    }

    // Each side favours its own voice, shares the mono one and takes a little of the opposite one;
    // the weights add up to 1.2. With the other engine voice 2 is not heard, yet its line and LFO
    // keep running, so switching back finds them up to date.
    const double wetL = triChorus ? 0.58 * r[0] + 0.44 * r[2] + 0.18 * r[1] : r[0];
    const double wetR = triChorus ? 0.58 * r[1] + 0.44 * r[2] + 0.18 * r[0] : r[1];

    // The bass joins after the tone filter, so the tone control leaves it alone, but before the DC
    // blocker, which therefore acts on the whole sum.
    left = static_cast<float> (sides[0].dc.process (sides[0].toneLowPass.process (wetL) + bass));
    right = static_cast<float> (sides[1].dc.process (sides[1].toneLowPass.process (wetR) + bass));
}
} // namespace tsl
