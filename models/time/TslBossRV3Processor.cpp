/*
 * Feeds a band-limited stereo input to one of two reverb tanks, either directly or along with the
 * output of a saturating delay. The mode decides the route: updateEffect stores it with the other
 * settings, and processEffectSample then picks the delay path, the tank and the output mix from
 * it. The knob conversions are shared by updateEffect and effectTailSeconds, so the reported tail
 * follows the same limits as the sound. Tone acts twice, as the output low-pass and as the damping
 * passed to the tank.
 */
#include "models/time/TslBossRV3Processor.h"

#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"
#include "models/time/TimeParameters.h"

#include <algorithm>
#include <cmath>

namespace tsl
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// The values are indices into the "mode" choice list, so the order here must match the strings in
// createParameterLayout.
enum Mode
{
    plateOnly = 0,   // no series delay
    delayRoom = 1,
    delayHall = 2,
    delayPlate = 3,
    numModes = 4
};

// The room and the hall are one network at two sizes.
float hallSize (int m) { return m == delayRoom ? 0.65f : 1.15f; }
// Callers test this before using hallSize, which returns the hall's 1.15 for any mode other than
// the room.
bool usesPlate (int m) { return m == plateOnly || m == delayPlate; }

// Turns percent into a gain held below one, so the tank dies away: 72 gives 0.72, and settings
// from 95 upwards all give 0.95.
float reverbDecay (float knobPercent) { return std::clamp (knobPercent * 0.01f, 0.15f, 0.95f); }
float delayFeedback (float knobPercent) { return std::clamp (knobPercent * 0.01f, 0.0f, 0.92f); }

constexpr float plateModulation = 0.3f;
constexpr float hallModulation = 0.25f;
constexpr float earlyReflectionLevel = 0.35f;
} // namespace

TslBossRV3Processor::TslBossRV3Processor()
    : TimeEffectBase ("Tessel Boss RV-2 / RV-3", createParameterLayout(), "tsl://rv3", "Reverb")
{
    delayTimeValue = parameters.getRawParameterValue ("del_ms");
    delayFeedbackValue = parameters.getRawParameterValue ("del_fb");
    reverbDecayValue = parameters.getRawParameterValue ("rev_decay");
    toneValue = parameters.getRawParameterValue ("tone");
    balanceValue = parameters.getRawParameterValue ("balance");
    modeValue = parameters.getRawParameterValue ("mode");
    killDryValue = parameters.getRawParameterValue ("kill_dry");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslBossRV3Processor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (ranged ("del_ms", "Delay Time", 30.0f, 2000.0f, 1.0f, 0.45f, 320.0f));
    layout.add (ranged ("del_fb", "Delay FB", 0.0f, 92.0f, 0.5f, 1.0f, 36.0f));
    layout.add (ranged ("rev_decay", "Reverb Decay", 15.0f, 96.0f, 0.5f, 1.0f, 72.0f));
    layout.add (ranged ("tone", "Tone", 1200.0f, 10500.0f, 10.0f, 0.4f, 6500.0f));
    layout.add (ranged ("balance", "Del / Rev Bal", 0.0f, 100.0f, 0.5f, 1.0f, 55.0f));
    layout.add (choice ("mode", "RV Mode",
                        juce::StringArray { "RV-2 Plate (10kHz)", "RV-3 Delay+Room", "RV-3 Delay+Hall", "RV-3 Delay+Plate" }, 2));
    layout.add (toggle ("kill_dry", "Kill-Dry", false));
    addCommonParameters (layout, 38.0f);
    return layout;
}

EditorSpec TslBossRV3Processor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("BOSS RV-2 / RV-3", "RRV-10 10kHz BW // SERIES 2000ms DELAY -> REVERB", "CIRCUIT 1987/94");
    spec.knobs = { { "del_ms", "DELAY TIME", " ms" },
                   { "del_fb", "DELAY FB", "%" },
                   { "rev_decay", "DECAY", "%" },
                   { "tone", "TONE", " Hz" },
                   { "balance", "DEL/REV", "%" } };
    spec.switches = { { "mode", "RV MODE", false }, { "kill_dry", "KILL-DRY", true } };
    return spec;
}

juce::AudioProcessorEditor* TslBossRV3Processor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

double TslBossRV3Processor::effectTailSeconds() const
{
    // Works from the parameters instead of the members that updateEffect fills, so the answer does
    // not depend on a block having run. The numbers passed to readParameter repeat the layout's
    // defaults.
    const int m = choiceIndex (modeValue, numModes);
    const double tankDecay = reverbDecay (readParameter (reverbDecayValue, 72.0f));

    // Outside the loops: the diffusers and output taps of the plate, the early reflections of
    // the network, and the filters after them.
    const double tankTail = usesPlate (m)
                                ? feedbackTailSeconds (PlateTank::roundTripSeconds (1.0), PlateTank::roundTripGain (tankDecay), 0.3)
                                : feedbackTailSeconds (FdnTank::longestLoopSeconds (hallSize (m)), tankDecay,
                                                       FdnTank::earlyReflectionSeconds + 0.1);
    if (m == plateOnly)
        return tankTail;

    // The last audible echo still has the reverb's whole decay ahead of it. The saturating
    // feedback never gains more than its small-signal setting.
    const double delaySeconds = std::max (readParameter (delayTimeValue, 320.0f) * 0.001, 8.0 / 8000.0);
    // The two tails add because the delay feeds the tank. Balance is left out, so the figure
    // covers both of its extremes.
    return feedbackTailSeconds (delaySeconds, delayFeedback (readParameter (delayFeedbackValue, 36.0f))) + tankTail;
}

void TslBossRV3Processor::prepareEffect (double fs, int)
{
    for (auto* f : { &inputHighPassL, &inputHighPassR })
        designHighPass (*f, fs, 32.0, 0.707);
    // The reverb chip's own low-pass and the 10 kHz band limit after it.
    for (auto* f : { &chipLowPassL, &chipLowPassR })
        designLowPass (*f, fs, 8400.0, 0.72);
    for (auto* f : { &bandLowPassL, &bandLowPassR })
        designLowPass (*f, fs, 10000.0, 0.707);
    // The longest delay is 2 s, so 2.1 s leaves room for the neighbouring samples that a cubic
    // read needs. Both lines must stay equal in length because they share one tap.
    for (auto* line : { &delayL, &delayR })
        line->setSize (DelayLine::samplesFor (2.1, fs), 8);
    for (auto* dc : { &dcBlockerL, &dcBlockerR })
    {
        dc->setCutoff (5.0, fs);
        dc->clearState();
    }
    plate.prepare (fs);
    hall.prepare (fs);
}

void TslBossRV3Processor::resetEffect()
{
    delayL.clear();
    delayR.clear();
    dcBlockerL.clearState();
    dcBlockerR.clearState();
    // Both tanks are cleared although a mode runs just one, so the idle one brings back no old
    // reverb when it is next selected.
    plate.reset();
    hall.reset();
}

void TslBossRV3Processor::updateEffect (double fs)
{
    // The delay becomes samples: 320 ms at 48 kHz is 15360. The tap is built from the left line
    // and serves the right one too. The floor of 8 samples keeps the read clear of the write
    // position.
    delayTap = FixedCubicTap::at (delayL, std::max (delayTimeValue->load() * 0.001f * static_cast<float> (fs), 8.0f));
    feedback = delayFeedback (delayFeedbackValue->load());
    decay = reverbDecay (reverbDecayValue->load());
    balance = std::clamp (balanceValue->load() * 0.01f, 0.0f, 1.0f);
    mode = choiceIndex (modeValue, numModes);
    killDry = isOn (killDryValue);

    const double tone = static_cast<double> (toneValue->load());
    // One-pole coefficient for the Tone frequency, rising as Tone opens: 6500 Hz at 48 kHz gives
    // about 0.57. The lower bound matters at high sample rates, where 1200 Hz at 192 kHz would
    // give about 0.039 and is raised to 0.04.
    damping = static_cast<float> (std::clamp (1.0 - std::exp (-twoPi * tone / fs), 0.04, 0.92));
    designOnePoleLowPass (toneLowPassL, fs, tone);
    designOnePoleLowPass (toneLowPassR, fs, tone);
}

void TslBossRV3Processor::processEffectSample (float& left, float& right)
{
    const auto xL = static_cast<float> (bandLowPassL.process (chipLowPassL.process (inputHighPassL.process (left))));
    const auto xR = static_cast<float> (bandLowPassR.process (chipLowPassR.process (inputHighPassR.process (right))));

    // Series delay, read before it is written so that an echo comes a whole delay later. The
    // plate-only mode leaves the lines untouched.
    float dL = 0.0f, dR = 0.0f;
    // In plate-only mode these values reach the tank unchanged, at full level.
    float iL = xL, iR = xR;
    if (mode != plateOnly)
    {
        dL = delayTap.read (delayL);
        dR = delayTap.read (delayR);
        // tanh holds what is stored within ±1 however hot the input is. Its slope never exceeds
        // one, so repeats fade at least as fast as the feedback setting implies.
        delayL.write (std::tanh (dL * feedback + xL));
        delayR.write (std::tanh (dR * feedback + xR));
        // The tank hears the input as well as the echo, so reverb starts without waiting for the
        // delay. An input of 1.0 with no echo yet enters at 0.6.
        iL = dL * 0.7f + xL * 0.6f;
        iR = dR * 0.7f + xR * 0.6f;
    }

    float tL = 0.0f, tR = 0.0f;
    if (usesPlate (mode))
        plate.process (iL, iR, decay, 1.0f, damping, plateModulation, false, tL, tR);
    else
        hall.process (iL, iR, decay, hallSize (mode), damping, hallModulation, earlyReflectionLevel, tL, tR);

    // At a balance of 0.55 the mix is 0.45 of the echo plus 0.55 of the reverb. Plate-only mode
    // ignores the knob, since there is no echo to set against the tank.
    const float mL = mode == plateOnly ? tL : (1.0f - balance) * dL + balance * tL;
    const float mR = mode == plateOnly ? tR : (1.0f - balance) * dR + balance * tR;

    // Tone comes after the mix, so it darkens echoes and reverb alike.
    left = static_cast<float> (dcBlockerL.process (toneLowPassL.process (mL)));
    right = static_cast<float> (dcBlockerR.process (toneLowPassR.process (mR)));
}
} // namespace tsl
