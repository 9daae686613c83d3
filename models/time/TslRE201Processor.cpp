/*
 * Simulates a tape echo with up to three playback heads and a spring reverb beside it. For each
 * sample the heads are read from the tape, the sum is filtered into the echo, and the saturated
 * input plus the fed-back echo is recorded again. The two channels have their own tape and filters
 * but share the motor speed and the wobble phases. updateEffect prepares the levels, the shelves
 * and the playback gain that the loop is normalised by; processEffectSample relies on them and on
 * the mode index being in range. The spring takes the dry input, not the echo.
 */
#include "models/time/TslRE201Processor.h"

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
    // One set of figures serves both the moving delay and effectTailSeconds, so the tail allows
    // for the wobble's reach.
    constexpr TapeWobble wobble { 1.4, 0.14, 0.25, 0.31, 0.35 };

    // The tank's own settings: its longest spring (2617 samples at 48 kHz, stretched 0.985 by the
    // chirp) recirculates at 0.68 x 0.88.
    constexpr float springDecay = 0.68f, springDamping = 0.36f, springChirp = 0.45f;
    // Comes to about 53.7 ms for one trip.
    constexpr double springLoopSeconds = 2617.0 * 0.985 / 48000.0;

    // The choice arrives as a float, so it is rounded, then held to 0 to 11 because the result
    // indexes the tables for the twelve modes.
    int modeIndex (float value) noexcept
    {
        const long m = std::lround (value);
        return static_cast<int> (m < 0 ? 0 : (m > 11 ? 11 : m));
    }

    // Expects an index from modeIndex. The result can be 0, so callers must not divide by it
    // unguarded.
    int headCount (int m) noexcept
    {
        return static_cast<int> (TslRE201Processor::playsHead1[m]) + static_cast<int> (TslRE201Processor::playsHead2[m])
               + static_cast<int> (TslRE201Processor::playsHead3[m]);
    }

    // Largest gain of the bass and treble shelves in series, at least 1: a scan in steps of a
    // sixteenth of an octave from 10 Hz, refined around the loudest step (the peak of two
    // shelves is broad, so the scan lands within a hundredth of a decibel of it).
    double shelvesPeakGain (const Biquad& bass, const Biquad& treble, double fs) noexcept
    {
        const auto gainAt = [&] (double f) { return bass.magnitudeAt (f, fs) * treble.magnitudeAt (f, fs); };
        const double top = 0.5 * fs;
        // Starting at 1 means that flat or cutting shelves leave the frequency at 0, which skips
        // the refinement.
        double best = 1.0, bestFrequency = 0.0;
        for (double f = 10.0; f < top; f *= 1.0442737824274138) // 2^(1/16)
            if (const double g = gainAt (f); g > best)
            {
                best = g;
                bestFrequency = f;
            }
        // Covers one coarse step on either side of the loudest one, 32 fine steps in all, without
        // reaching half the sample rate.
        if (bestFrequency > 0.0)
            for (double f = bestFrequency / 1.0442737824274138; f < std::min (top, bestFrequency * 1.0442737824274138); f *= 1.0027112750502025) // 2^(1/256)
                best = std::max (best, gainAt (f));
        // The scan stops short of the top, where a treble boost is strongest: +10 dB of treble
        // alone reaches its full factor of 3.16 there.
        return std::max (best, std::max (gainAt (top * 0.999999), 1.0));
    }

    // An index other than 1 or 2 gets the instrument gain. The normaliser in processEffectSample
    // takes part of this gain back, so a higher stage adds more saturation than level.
    double inputGainFor (float stage) noexcept
    {
        const long s = std::lround (stage);
        return s == 2 ? 3.2 : (s == 1 ? 2.0 : 1.25);
    }
} // namespace

TslRE201Processor::TslRE201Processor()
    : TimeEffectBase ("Tessel RE-201 Space Echo", createParameterLayout(), "tsl://re201", "Delay / Echo")
{
    rateValue = parameters.getRawParameterValue ("rate");
    intensityValue = parameters.getRawParameterValue ("intensity");
    echoVolumeValue = parameters.getRawParameterValue ("echo_vol");
    bassValue = parameters.getRawParameterValue ("bass");
    trebleValue = parameters.getRawParameterValue ("treble");
    springValue = parameters.getRawParameterValue ("spring");
    modeValue = parameters.getRawParameterValue ("mode");
    inputStageValue = parameters.getRawParameterValue ("pre_mode");
    killDryValue = parameters.getRawParameterValue ("kill_dry");
    for (auto& ch : channels)
        ch.dropout.noiseSeed = 9001;
}

juce::AudioProcessorValueTreeState::ParameterLayout TslRE201Processor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (ranged ("rate", "Repeat Rate", 65.0f, 750.0f, 0.5f, 0.45f, 340.0f));
    layout.add (ranged ("intensity", "Intensity", 0.0f, 102.0f, 0.5f, 1.0f, 45.0f));
    layout.add (knob ("echo_vol", "Echo Vol", 6.5f));
    layout.add (ranged ("bass", "Bass", -10.0f, 10.0f, 0.2f, 1.0f, 0.0f));
    layout.add (ranged ("treble", "Treble", -10.0f, 10.0f, 0.2f, 1.0f, 0.0f));
    layout.add (knob ("spring", "Reverb Vol", 2.5f));
    // The labels count from 1 and the stored index from 0, so the default 4 is the fifth entry.
    layout.add (choice ("mode", "Mode Selector",
                        juce::StringArray { "1: Head 1", "2: Head 2", "3: Head 3", "4: H2+H3", "5: H1+Reverb", "6: H2+Reverb",
                                            "7: H3+Reverb", "8: H1+H2+Rev", "9: H2+H3+Rev", "10: H1+H3+Rev", "11: All+Rev",
                                            "12: Reverb Only" },
                        4));
    layout.add (choice ("pre_mode", "Input Stage", juce::StringArray { "Instrument", "Mic (+6dB)", "PA (+12dB)" }, 0));
    layout.add (toggle ("kill_dry", "Kill-Dry", false));
    addCommonParameters (layout, 42.0f);
    return layout;
}

EditorSpec TslRE201Processor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("RE-201 SPACE ECHO", "1/4\" TAPE // 3 HEADS (12 MODES) // 3-SPRING TANK", "CIRCUIT 1974");
    spec.knobs = { { "rate", "REPEAT RATE", " ms" }, { "intensity", "INTENSITY", "%" }, { "echo_vol", "ECHO VOL", {} },
                   { "bass", "BASS", " dB" },        { "treble", "TREBLE", " dB" },    { "spring", "REVERB VOL", {} } };
    spec.switches = { { "mode", "HEAD MODE", false }, { "pre_mode", "INPUT", false }, { "kill_dry", "KILL-DRY", true } };
    return spec;
}

juce::AudioProcessorEditor* TslRE201Processor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslRE201Processor::prepareEffect (double fs, int)
{
    // The floor keeps the parts given this rate from being set up with a zero or very low one.
    const double rate = std::max (fs, 8000.0);
    for (int c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];
        // The delay is held to 1100 ms before the wobble is added, so 1.8 s of tape leaves ample
        // room.
        ch.tape.setSize (DelayLine::samplesFor (1.8, fs), 8);
        ch.saturator.setShape (1.12, 0.86);
        // The two shelves are opposites and cancel for quiet signals. Between them the treble is 5
        // dB hotter, so the recording stage saturates highs sooner than lows.
        designHighShelf (ch.preEmphasis, fs, 2100.0, 0.707, 5.0);
        designHighShelf (ch.deEmphasis, fs, 2100.0, 0.707, -5.0);
        ch.hysteresis.sampleRate = rate;
        ch.hysteresis.clear();
        ch.dc.setCutoff (7.0, rate);
        ch.dc.clearState();
        // Different seeds keep the dropouts of the two channels from falling together.
        ch.dropout.noiseSeed = c == 0 ? 4111u : 7682u;
        ch.loopGain.prepare (rate, 7.0, 1.11);
        // Has to follow the design of the de-emphasis filter, whose response it is given.
        ch.loopGain.setPlaybackTone (ch.deEmphasis);
    }
    spring.prepare (fs);
    motor.prepare (fs, 2.8, 0.64, 340.0);
    wowPhase.prepare (rate);
    flutterPhase.prepare (rate);
}

// The motor and the wobble phases are not touched, so the tape speed does not jump. The loop gain
// trackers are cleared with the tape because they follow what was recorded on it.
void TslRE201Processor::resetEffect()
{
    for (auto& ch : channels)
    {
        ch.tape.clear();
        ch.hysteresis.clear();
        ch.dc.clearState();
        ch.loopGain.clear();
    }
    spring.reset();
}

void TslRE201Processor::updateEffect (double fs)
{
    // This is a target; the motor moves the actual delay towards it sample by sample.
    delaySettingMs = static_cast<double> (rateValue->load());
    intensity = juce::jlimit (0.0, 1.02, static_cast<double> (intensityValue->load()) * 0.01);
    echoVolume = static_cast<double> (echoVolumeValue->load()) * 0.1;
    reverbVolume = static_cast<double> (springValue->load()) * 0.1;
    mode = modeIndex (modeValue->load());
    killDry = isOn (killDryValue);
    inputGain = inputGainFor (inputStageValue->load());

    const double bassDb = static_cast<double> (bassValue->load());
    const double trebleDb = static_cast<double> (trebleValue->load());
    for (auto& ch : channels)
    {
        designLowShelf (ch.bass, fs, 180.0, bassDb, 0.707);
        designHighShelf (ch.treble, fs, 2800.0, 0.707, trebleDb);
    }

    // The heads add in phase at the notes whose period divides their spacing, and the shelves
    // boost inside the loop; the fed-back echo is divided by both, the shelves by the most they
    // give together at any one frequency (full bass and treble boosts never meet).
    if (bassDb != shelvesBassDb || trebleDb != shelvesTrebleDb || fs != shelvesRate)
    {
        // The scan takes some 180 coarse steps at 48 kHz, so it runs again only when a shelf
        // setting or the sample rate has changed. Both channels have identical shelves, so
        // measuring the first is enough.
        shelvesBassDb = bassDb;
        shelvesTrebleDb = trebleDb;
        shelvesRate = fs;
        shelvesPeak = shelvesPeakGain (channels[0].bass, channels[0].treble, fs);
    }
    // Three heads in phase sum to 3, and the head normalisation of 1 / sqrt(3) leaves sqrt(3) =
    // 1.73. A mode without heads counts as one, which keeps this factor from making the divisor in
    // the feedback zero.
    playbackGain = std::sqrt (static_cast<double> (std::max (1, headCount (mode)))) * shelvesPeak;
}

double TslRE201Processor::effectTailSeconds() const
{
    const int m = modeIndex (modeValue->load());
    // The farthest playing head has the longest trip round the loop and so decides how long the
    // echoes last. At 340 ms, head 2 returns after about 227 ms plus its share of the wobble.
    const double longestHead = playsHead3[m] ? 1.0 : (playsHead2[m] ? 0.667 : (playsHead1[m] ? 0.333 : 0.0));
    const double loopSeconds = (static_cast<double> (rateValue->load()) + wobble.excursionMs()) * 0.001 * longestHead;
    const double gain = juce::jlimit (0.0, 1.02, static_cast<double> (intensityValue->load()) * 0.01);

    // The echo's filters ring on briefly even without a head; the spring tail runs beside the echoes.
    const double echoTail = longestHead > 0.0 ? feedbackTailSeconds (loopSeconds, gain) : 0.1;
    // Must use the same volume threshold as processEffectSample, or the tail would count a spring
    // that is not running.
    const bool reverbHeard = playsReverb[m] && static_cast<double> (springValue->load()) * 0.1 > 0.005;
    const double reverbTail = reverbHeard ? feedbackTailSeconds (springLoopSeconds, springDecay * 0.88) : 0.0;
    return std::max (echoTail, reverbTail);
}

void TslRE201Processor::processEffectSample (float& left, float& right)
{
    // The motor and both phases advance once per sample, outside the channel loops, so the two
    // sides share one tape speed.
    const double delayMs = juce::jlimit (45.0, 1100.0, motor.step (delaySettingMs));
    const double wow = wowPhase.advance (0.72);
    const double flutter = flutterPhase.advance (8.6);

    const bool head1 = playsHead1[mode], head2 = playsHead2[mode], head3 = playsHead3[mode];
    const double longestHead = head3 ? tapeHeads::third : (head2 ? tapeHeads::second : (head1 ? tapeHeads::first : 0.0));
    const int heads = headCount (mode);
    // Echoes from different heads mostly add in power, so dividing by the root of their number
    // keeps the loudness about even: two heads are scaled by 0.707.
    const float headNorm = heads > 1 ? 1.0f / std::sqrt (static_cast<float> (heads)) : 1.0f;

    const double normaliser = inputGain * 0.35 + 0.65;
    // Sets how hard the tape is driven, from 2.49 for the instrument stage to 3.61 for the
    // loudest. It multiplies input and feedback alike, and the feedback is divided by it again
    // below.
    const double fieldScale = (inputGain * 0.18 + 0.35) * 3.2 + 0.65;
    const double smallSignalGain = TapeHysteresis::smallSignalGain (recordBias);

    const float inL = left, inR = right;
    const float in[2] = { inL, inR };
    DoublePair echo, saturated;

    const DoublePair delays = wobble.delaySamples (delayMs, wow, flutter, sampleRate);
    for (int c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];
        const double d = delays[c];

        // The dropout scales the sum of the heads, so it dips both the echo heard and the one fed
        // back.
        const double tapeGain = ch.dropout.gain (ch.dropout.draw() < 3u, 0.16, 0.996);
        const double fractions[3] = { tapeHeads::first, tapeHeads::second, tapeHeads::third };
        const bool plays[3] = { head1, head2, head3 };

        float sum = 0.0f;
        // The heads are read before this sample is recorded, so the echo is made from earlier
        // samples alone.
        for (int h = 0; h < 3; ++h)
            if (plays[h])
                sum += tapeHeads::read (ch.tape, fractions[h], d);
        sum *= headNorm;

        const double v = tapeGain * sum;
        // These filters sit inside the loop, so each repeat passes the tone controls once more.
        echo[c] = ch.treble.process (ch.bass.process (ch.dc.process (ch.deEmphasis.process (v))));
        saturated[c] = ch.saturator.process (static_cast<double> (in[c]) * inputGain);
    }

    // The intensity knob is the gain of one pass round the loop: the fed-back echo is divided
    // by what the record field, the head and the playback add to it.
    const DoublePair loopGains = TapeLoopGain::gainPair (channels[0].loopGain, channels[1].loopGain, smallSignalGain, playbackGain);
    // With intensity 0.45, a field scale of 2.49 and a loop gain of 1, the feedback is 0.181; the
    // field scale then brings it back to 0.45.
    const DoublePair feedback = intensity / (fieldScale * loopGains);
    const DoublePair fromInput = saturated / normaliser;
    const DoublePair record = fromInput + echo * feedback;
    double field[2];
    for (int c = 0; c < 2; ++c)
        field[c] = fieldScale * channels[c].preEmphasis.process (record[c]);

    float written[2];
    TapeHysteresis::recordPair (channels[0].hysteresis, channels[1].hysteresis, field[0], field[1], recordBias, written[0], written[1]);
    for (int c = 0; c < 2; ++c)
    {
        // The tracker sees this sample's recording after its gain was used above, so its update
        // takes effect from the next sample.
        channels[c].loopGain.followRecord (field[c], fieldScale * fromInput[c], written[c], longestHead * delays[c], intensity);
        channels[c].tape.write (written[c]);
    }

    float reverbA = 0.0f, reverbB = 0.0f;
    // Averaging the sides keeps identical left and right inputs at their own level. When the
    // spring is off, its outputs stay at zero.
    if (playsReverb[mode] && reverbVolume > 0.005)
        spring.process (0.5f * (inL + inR), springDecay, springDamping, springChirp, reverbA, reverbB);

    const auto reverbLevel = static_cast<float> (reverbVolume * 0.85);
    const auto echoLevel = static_cast<float> (echoVolume);
    // Echo Vol acts after the feedback is taken, so at zero the repeats go on circulating unheard.
    left = reverbLevel * reverbA + echoLevel * static_cast<float> (echo[0]);
    right = reverbLevel * reverbB + echoLevel * static_cast<float> (echo[1]);
}
} // namespace tsl
