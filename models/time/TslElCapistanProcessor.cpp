#include "models/time/TslElCapistanProcessor.h"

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
    constexpr double fieldScale = 2.09;

    TapeWobble wobbleFor (double wf) noexcept { return { 3.6 * wf, 0.22, 0.55 * wf, 0.41, 0.3 }; }

    // One step of a linear glide; it lands on the target exactly.
    inline double glideTowards (double value, double target, double step) noexcept
    {
        return std::abs (target - value) <= step ? target : value + (target > value ? step : -step);
    }
} // namespace

TslElCapistanProcessor::TslElCapistanProcessor()
    : TimeEffectBase ("Tessel El Capistan", createParameterLayout(), "tsl://elcapistan", "Delay / Echo")
{
    timeValue = parameters.getRawParameterValue ("time");
    repeatsValue = parameters.getRawParameterValue ("repeats");
    ageValue = parameters.getRawParameterValue ("age");
    wowFlutterValue = parameters.getRawParameterValue ("wow_flut");
    biasValue = parameters.getRawParameterValue ("bias");
    lowEndValue = parameters.getRawParameterValue ("low_end");
    tapeModeValue = parameters.getRawParameterValue ("tape_mode");
    crinkleValue = parameters.getRawParameterValue ("crinkle");
    soundOnSoundValue = parameters.getRawParameterValue ("sos");
    for (int c = 0; c < 2; ++c)
        channels[c].crinkle.noiseSeed = 5501;
}

juce::AudioProcessorValueTreeState::ParameterLayout TslElCapistanProcessor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (ranged ("time", "Time", 40.0f, 1500.0f, 0.5f, 0.45f, 380.0f));
    layout.add (ranged ("repeats", "Repeats", 0.0f, 102.0f, 0.5f, 1.0f, 48.0f));
    layout.add (knob ("age", "Tape Age", 4.0f));
    layout.add (knob ("wow_flut", "Wow & Flutter", 3.0f));
    layout.add (knob ("bias", "Tape Bias", 5.5f));
    layout.add (knob ("low_end", "Low Contour", 3.5f));
    layout.add (choice ("tape_mode", "Tape Head", juce::StringArray { "Fixed Head", "Single Sliding", "Multi-Head (1+2+3)" }, 2));
    layout.add (choice ("crinkle", "Crinkle", juce::StringArray { "Fresh Tape", "Worn Crinkle", "Spliced Heavy" }, 1));
    layout.add (toggle ("sos", "Sound-on-Sound", false));
    addCommonParameters (layout, 40.0f);
    return layout;
}

EditorSpec TslElCapistanProcessor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("EL CAPISTAN dTAPE", "PHYSICAL TAPE // AGE // CRINKLE // BIAS // SoS", "CIRCUIT 2010");
    spec.knobs = { { "time", "TIME", " ms" }, { "repeats", "REPEATS", "%" }, { "age", "TAPE AGE", {} },
                   { "wow_flut", "WOW & FLUT", {} }, { "bias", "BIAS", {} }, { "low_end", "LOW END", {} } };
    spec.switches = { { "tape_mode", "HEAD MODE", false }, { "crinkle", "CRINKLE", false }, { "sos", "SOUND-ON-SOUND", true } };
    return spec;
}

juce::AudioProcessorEditor* TslElCapistanProcessor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslElCapistanProcessor::prepareEffect (double fs, int)
{
    const double rate = std::max (fs, 8000.0);
    for (int c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];
        ch.tape.setSize (DelayLine::samplesFor (2.5, fs), 8);
        ch.hysteresis.sampleRate = rate;
        ch.hysteresis.clear();
        ch.dc.setCutoff (6.0, rate);
        ch.dc.clearState();
        ch.crinkle.noiseSeed = c == 0 ? 7771u : 10770u;
        ch.loopGain.prepare (rate, 6.0, 2.21);
        ch.loopGain.twoStages = false;
    }
    motor.prepare (fs, 3.2, 0.68, 380.0);
    glideStep = 1.0 / (0.03 * rate);
    settleGlides();
    wowPhase.prepare (rate);
    flutterPhase.prepare (rate);
}

void TslElCapistanProcessor::resetEffect()
{
    for (auto& ch : channels)
    {
        ch.tape.clear();
        ch.hysteresis.clear();
        ch.dc.clearState();
        ch.crinkle.depth = 0.0;
        ch.loopGain.clear();
    }
    settleGlides();
}

void TslElCapistanProcessor::settleGlides() noexcept
{
    passGain = soundOnSound ? soundOnSoundFeedback : repeats;
    echoThroughHead = soundOnSound ? 0.0 : 1.0;
}

void TslElCapistanProcessor::updateEffect (double fs)
{
    delaySettingMs = static_cast<double> (timeValue->load());
    repeats = juce::jlimit (0.0, 1.02, static_cast<double> (repeatsValue->load()) * 0.01);
    wowFlutter = static_cast<double> (wowFlutterValue->load()) * 0.1;
    bias = static_cast<double> (biasValue->load()) * 0.1;
    tapeHead = static_cast<int> (std::lround (tapeModeValue->load()));
    soundOnSound = isOn (soundOnSoundValue);

    const long crinkle = std::lround (crinkleValue->load());
    crinkleAmount = crinkle == 2 ? 1.0 : (crinkle == 1 ? 0.45 : 0.08);

    const double ageCorner = 13000.0 * std::pow (0.12307692307692308, static_cast<double> (ageValue->load()) * 0.1);
    const double contourCorner = static_cast<double> (lowEndValue->load()) * 0.1 * 340.0 + 35.0;
    for (auto& ch : channels)
    {
        designOnePoleLowPass (ch.ageLowPass, fs, ageCorner);
        designOnePoleHighPass (ch.lowContour, fs, contourCorner);
        ch.loopGain.setLowCut (ch.lowContour);
        ch.loopGain.setPlaybackTone (ch.ageLowPass);
    }
}

double TslElCapistanProcessor::effectTailSeconds() const
{
    const double wf = static_cast<double> (wowFlutterValue->load()) * 0.1;
    const double loopMs = static_cast<double> (timeValue->load()) + wobbleFor (wf).excursionMs();
    const double gain = soundOnSoundValue->load() >= 0.5f
                            ? soundOnSoundFeedback
                            : juce::jlimit (0.0, 1.02, static_cast<double> (repeatsValue->load()) * 0.01);
    return feedbackTailSeconds (loopMs * 0.001, gain);
}

void TslElCapistanProcessor::processEffectSample (float& left, float& right)
{
    const double delayMs = juce::jlimit (30.0, 2200.0, motor.step (delaySettingMs));
    const double wow = wowPhase.advance (1.1 * wowFlutter + 0.55);
    const double flutter = flutterPhase.advance (5.5 * wowFlutter + 8.0);
    const double crinkleRate = juce::jlimit (0.4, 2.5, 380.0 / delayMs);
    const double hitThreshold = crinkleAmount * 0.00004 * crinkleRate;
    const auto wobble = wobbleFor (wowFlutter);
    const bool multiHead = tapeHead == 2;

    // The repeats knob (or the sound-on-sound hold) is the gain of one pass round the loop: the
    // fed-back echo is divided by what the record field, the head and the playback (the summed
    // heads at least) add to it at the level being recorded.
    passGain = glideTowards (passGain, soundOnSound ? soundOnSoundFeedback : repeats, glideStep);
    const double loopGain = passGain;
    const double headsGain = multiHead ? multiHeadGain : 1.0;
    const double smallSignalGain = TapeHysteresis::smallSignalGain (bias);

    // Sound on sound keeps what the tape holds, as a loop with its erase head off does: the echo
    // goes back onto the tape at the hold gain (over the summed heads) without passing the record
    // head again, and the head records the new input alone. Sent round through the head, a held
    // phrase would meet the head's expansion on every pass: at low bias any ripple in its level
    // faster than the loop-gain follower grows by up to 1.6 dB a pass and the phrase decays into
    // rumble within a few dozen passes. Carried this way the loop is linear, and its gain is
    // the hold times the playback's filters, below 1 at every frequency.
    echoThroughHead = glideTowards (echoThroughHead, soundOnSound ? 0.0 : 1.0, glideStep);
    const double heldShare = 1.0 - echoThroughHead;

    float* io[2] = { &left, &right };
    const DoublePair in { static_cast<double> (left), static_cast<double> (right) };
    DoublePair echo;
    const DoublePair delays = wobble.delaySamples (delayMs, wow, flutter, sampleRate);
    const DoublePair draws = DoublePair { static_cast<double> (channels[0].crinkle.draw()), static_cast<double> (channels[1].crinkle.draw()) } / 65535.0;
    for (int c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];
        const double d = delays[c];

        const bool hit = hitThreshold > draws[c];
        const double tapeGain = ch.crinkle.gain (hit, 0.24 * crinkleAmount, 0.995);

        const float read = ch.tape.readCubic (static_cast<float> (d));
        float t = read;
        if (multiHead)
            t = 0.42f * tapeHeads::read (ch.tape, tapeHeads::second, d) + 0.52f * t
                + 0.36f * tapeHeads::read (ch.tape, tapeHeads::first, d);

        echo[c] = ch.dc.process (ch.lowContour.process (ch.ageLowPass.process (tapeGain * t)));
        *io[c] = static_cast<float> (echo[c]);
    }

    const DoublePair loopGains = TapeLoopGain::gainPair (channels[0].loopGain, channels[1].loopGain, smallSignalGain, headsGain);
    const DoublePair feedback = loopGain / (fieldScale * loopGains);
    const DoublePair field = (in + echo * (feedback * echoThroughHead)) * fieldScale;
    float written[2];
    TapeHysteresis::recordPair (channels[0].hysteresis, channels[1].hysteresis, field[0], field[1], bias, written[0], written[1]);
    const DoublePair held = echo * (heldShare * loopGain / headsGain);
    for (int c = 0; c < 2; ++c)
    {
        // While the tape holds its content, all that the head records is new: the loop-gain
        // follower then measures the head alone and its pass-to-pass governor rests.
        channels[c].loopGain.followRecord (field[c], heldShare > 0.0 ? field[c] : in[c] * fieldScale, written[c], delays[c], loopGain);
        channels[c].tape.write (heldShare > 0.0 ? static_cast<float> (written[c] + held[c]) : written[c]);
    }
}
} // namespace tsl
