/*
 * Turns the input into a plate reverb signal with no dry part in it. Each side passes a high-pass,
 * two low-passes and a predelay before both enter the shared tank, whose two outputs leave through
 * DC blockers. prepareEffect sets up what depends on the sample rate alone, and updateEffect
 * derives the rest from the controls. It must follow prepareEffect, because the predelay tap is
 * placed on a line that has been sized there.
 */
#include "models/time/TslPlate224Processor.h"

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

// Shared by updateEffect and effectTailSeconds, so the reported tail uses the decay that is heard.
// The ceiling keeps the decay below 1: knob positions from 96 to 98 all give 0.96.
float plateDecay (float knobPercent) { return std::clamp (knobPercent * 0.01f, 0.12f, 0.96f); }
float plateSize (float knobPercent) { return std::clamp (knobPercent * 0.01f, 0.5f, 1.5f); }
} // namespace

TslPlate224Processor::TslPlate224Processor()
    : TimeEffectBase ("Tessel Plate 224", createParameterLayout(), "tsl://plate224", "Reverb")
{
    decayValue = parameters.getRawParameterValue ("decay");
    predelayValue = parameters.getRawParameterValue ("predelay");
    sizeValue = parameters.getRawParameterValue ("size");
    dampingValue = parameters.getRawParameterValue ("damping");
    modValue = parameters.getRawParameterValue ("mod");
    bandwidthValue = parameters.getRawParameterValue ("bw");
    routingValue = parameters.getRawParameterValue ("routing");
    killDryValue = parameters.getRawParameterValue ("kill_dry");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslPlate224Processor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (ranged ("decay", "Decay", 15.0f, 98.0f, 0.5f, 1.0f, 74.0f));
    layout.add (ranged ("predelay", "Pre-Delay", 0.0f, 200.0f, 0.5f, 1.0f, 16.0f));
    layout.add (ranged ("size", "Plate Size", 50.0f, 150.0f, 0.5f, 1.0f, 100.0f));
    layout.add (ranged ("damping", "Damping", 900.0f, 15000.0f, 10.0f, 0.35f, 4800.0f));
    layout.add (ranged ("mod", "EMT Mod", 0.0f, 100.0f, 0.5f, 1.0f, 40.0f));
    layout.add (choice ("bw", "Bandwidth", juce::StringArray { "Lexicon 224 (8 kHz)", "Studio Full (18 kHz+)" }, 0));
    layout.add (choice ("routing", "Stereo Mode", juce::StringArray { "Vintage Mono-In", "True Stereo" }, 0));
    layout.add (toggle ("kill_dry", "Kill-Dry", false));
    addCommonParameters (layout, 34.0f);
    return layout;
}

EditorSpec TslPlate224Processor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("PLATE 224 (DATTORRO)", "FIGURE-EIGHT TANK (29761Hz) // LEXICON 224 8kHz BW",
                                        "CIRCUIT 1978/97");
    spec.knobs = { { "decay", "DECAY", "%" },
                   { "predelay", "PRE-DELAY", " ms" },
                   { "size", "SIZE", "%" },
                   { "damping", "DAMPING", " Hz" },
                   { "mod", "EMT MOD", "%" } };
    spec.switches = { { "bw", "BANDWIDTH", false }, { "routing", "STEREO", false }, { "kill_dry", "KILL-DRY", true } };
    return spec;
}

juce::AudioProcessorEditor* TslPlate224Processor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

double TslPlate224Processor::effectTailSeconds() const
{
    // Outside the loop: the predelay, the input diffusers and the output taps.
    const double roundTrip = PlateTank::roundTripSeconds (plateSize (readParameter (sizeValue, 100.0f)));
    const double loopGain = PlateTank::roundTripGain (plateDecay (readParameter (decayValue, 74.0f)));
    // The default predelay of 16 ms gives 0.316 s here. The fallback values in these reads repeat
    // the defaults in the layout and should change with them.
    const double outside = readParameter (predelayValue, 16.0f) * 0.001 + 0.3;
    return feedbackTailSeconds (roundTrip, loopGain, outside);
}

void TslPlate224Processor::prepareEffect (double fs, int)
{
    // The high-passes have no control, so they are designed here; the low-passes depend on the
    // bandwidth switch and wait for updateEffect.
    designHighPass (inputHighPassL, fs, 70.0, 0.707);
    designHighPass (inputHighPassR, fs, 70.0, 0.707);
    // A quarter of a second covers the 200 ms maximum with 50 ms to spare. Both lines must get the
    // same size, since one tap, placed on the left line, reads them both.
    for (auto* line : { &predelayL, &predelayR })
        line->setSize (DelayLine::samplesFor (0.25, fs), 8);
    for (auto* dc : { &dcBlockerL, &dcBlockerR })
    {
        dc->setCutoff (5.0, fs);
        dc->clearState();
    }
    tank.prepare (fs);
}

// The predelay is emptied along with the tank; otherwise up to 200 ms of old sound would still run
// into the cleared tank.
void TslPlate224Processor::resetEffect()
{
    predelayL.clear();
    predelayR.clear();
    dcBlockerL.clearState();
    dcBlockerR.clearState();
    tank.reset();
}

void TslPlate224Processor::updateEffect (double fs)
{
    decay = plateDecay (decayValue->load());
    // Milliseconds become samples, 16 ms being 768 at 48 kHz, and at least one sample remains when
    // the knob is at zero. Placing the tap here leaves just the reads for the per-sample code.
    predelayTap = FixedCubicTap::at (predelayL, std::max (predelayValue->load() * 0.001f * static_cast<float> (fs), 1.0f));
    size = plateSize (sizeValue->load());
    modulationDepth = std::clamp (modValue->load() * 0.01f, 0.0f, 1.0f);
    trueStereo = isOn (routingValue);
    killDry = isOn (killDryValue);
    // This is the usual one-pole low-pass coefficient, so a higher frequency gives a larger value
    // and a brighter tail. At 48 kHz, 4800 Hz gives 1 - exp(-0.628) = 0.467, and the knob's ends
    // give about 0.11 and 0.86, inside the limits.
    damping = static_cast<float> (std::clamp (1.0 - std::exp (-twoPi * static_cast<double> (dampingValue->load()) / fs), 0.02, 0.95));

    // The 224's converters band-limit the tank input to about 8 kHz; the studio path stays open.
    const bool lexicon = ! isOn (bandwidthValue);
    const double frequency = lexicon ? 6200.0 : 18500.0;
    const double q = lexicon ? 0.78 : 0.707;
    designLowPass (bandwidthLowPass1L, fs, frequency, q);
    designLowPass (bandwidthLowPass1R, fs, frequency, q);
    // The second stage sits 15 percent higher, at 7130 Hz for the vintage setting and 21275 Hz for
    // the studio one, which still lies below half of a 44.1 kHz sample rate.
    designLowPass (bandwidthLowPass2L, fs, 1.15 * frequency, 0.707);
    designLowPass (bandwidthLowPass2R, fs, 1.15 * frequency, 0.707);
}

void TslPlate224Processor::processEffectSample (float& left, float& right)
{
    // Both sides are filtered and delayed separately in either stereo mode; the routing switch
    // takes effect in the tank call.
    const double xL = bandwidthLowPass2L.process (bandwidthLowPass1L.process (inputHighPassL.process (left)));
    const double xR = bandwidthLowPass2R.process (bandwidthLowPass1R.process (inputHighPassR.process (right)));
    predelayL.write (static_cast<float> (xL));
    predelayR.write (static_cast<float> (xR));
    const float pL = predelayTap.read (predelayL);
    const float pR = predelayTap.read (predelayR);

    float tL = 0.0f, tR = 0.0f;
    tank.process (pL, pR, decay, size, damping, modulationDepth, trueStereo, tL, tR);

    // The blockers come last, so an offset built up in the tank's feedback does not reach the
    // output. At 5 Hz their corner lies below the audible range.
    left = static_cast<float> (dcBlockerL.process (tL));
    right = static_cast<float> (dcBlockerR.process (tR));
}
} // namespace tsl
