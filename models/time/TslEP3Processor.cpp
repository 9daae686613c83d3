/*
 * Models a stereo tape echo with a saturating preamp in front of a record and playback loop. For
 * each sample the motor and wow set the read position, the preamp shapes the input, and the tape
 * is read, filtered and output. That echo, scaled by the sustain, joins the preamp signal, passes
 * the hysteresis stage and is written back. updateEffect() prepares the gains and filters this
 * path uses. In preamp-only mode the path ends after the preamp, leaving the tape untouched.
 */
#include "models/time/TslEP3Processor.h"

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
    // Used both for the read position and for the tail length, so the two agree on how far the
    // delay can stray. The sample loop passes 0.0 as flutter.
    constexpr TapeWobble wobble { 1.1, 0.2, 0.0, 0.0, 0.0 };

    // Level into the record head, rising more slowly than the preamp gain: a gain of 1.0 gives
    // 2.25, and 2.08 gives about 2.77.
    double fieldScaleFor (double preampGain) noexcept { return (preampGain * 0.15 + 0.35) * 3.2 + 0.65; }
} // namespace

TslEP3Processor::TslEP3Processor()
    : TimeEffectBase ("Tessel EP-3 Echoplex", createParameterLayout(), "tsl://ep3", "Delay / Echo")
{
    timeValue = parameters.getRawParameterValue ("time");
    sustainValue = parameters.getRawParameterValue ("sustains");
    preampValue = parameters.getRawParameterValue ("preamp");
    revisionValue = parameters.getRawParameterValue ("rev");
    preampOnlyValue = parameters.getRawParameterValue ("pre_only");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslEP3Processor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (ranged ("time", "Delay Time", 55.0f, 680.0f, 0.5f, 0.45f, 280.0f));
    layout.add (ranged ("sustains", "Sustains", 0.0f, 100.0f, 0.5f, 1.0f, 42.0f));
    layout.add (knob ("preamp", "FET Preamp", 4.5f));
    layout.add (choice ("rev", "FET Revision", juce::StringArray { "Early TIS58 (Bright)", "Late 4739 (Warm)", "EP-4 Tone" }, 0));
    layout.add (toggle ("pre_only", "Preamp Only", false));
    addCommonParameters (layout, 38.0f);
    return layout;
}

EditorSpec TslEP3Processor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = timeParameters::theme ("EP-3 ECHOPLEX", "SLIDING TAPE HEAD // TIS58 FET PREAMP", "CIRCUIT 1970");
    spec.knobs = { { "time", "TIME", " ms" }, { "sustains", "SUSTAINS", "%" }, { "preamp", "FET PREAMP", {} } };
    spec.switches = { { "rev", "FET REV", false }, { "pre_only", "PREAMP ONLY", true } };
    return spec;
}

juce::AudioProcessorEditor* TslEP3Processor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslEP3Processor::prepareEffect (double fs, int)
{
    // The floor keeps the filters, hysteresis and wow phase from being set up with a zero or tiny
    // rate.
    const double rate = std::max (fs, 8000.0);
    for (auto& ch : channels)
    {
        // 1.4 s leaves 500 ms above the 900 ms limit in processEffectSample() for the wobble to
        // move in.
        ch.tape.setSize (DelayLine::samplesFor (1.4, fs), 8);
        ch.saturator.setShape (1.3, 0.85);
        ch.hysteresis.sampleRate = rate;
        ch.hysteresis.clear();
        ch.dc.setCutoff (6.0, rate);
        ch.dc.clearState();
        ch.loopGain.prepare (rate, 6.0, 0.91);
    }
    motor.prepare (fs, 4.2, 0.72, 280.0);
    wowPhase.prepare (rate);
}

void TslEP3Processor::resetEffect()
{
    // Only signal history is dropped. The motor and the wow phase carry on, so a reset does not
    // make the delay jump.
    for (auto& ch : channels)
    {
        ch.tape.clear();
        ch.hysteresis.clear();
        ch.dc.clearState();
        ch.loopGain.clear();
    }
}

void TslEP3Processor::updateEffect (double fs)
{
    delaySettingMs = static_cast<double> (timeValue->load());
    // The top 2% of the knob has no further effect: 100% is held at 0.98, so each pass still loses
    // level.
    sustain = juce::jlimit (0.0, 0.98, static_cast<double> (sustainValue->load()) * 0.01);
    // The default knob value of 4.5 gives 4.5 * 0.24 + 1 = 2.08.
    preampGain = static_cast<double> (preampValue->load()) * 2.4 * 0.1 + 1.0;
    preampOnly = isOn (preampOnlyValue);

    // The choice arrives as a float index, so it is rounded; anything other than 0 or 1 takes the
    // last voicing.
    const long revision = std::lround (revisionValue->load());
    for (auto& ch : channels)
    {
        if (revision == 0)
            designHighShelf (ch.revisionShelf, fs, 1900.0, 0.707, 2.8);
        else if (revision == 1)
            designLowShelf (ch.revisionShelf, fs, 260.0, 2.6, 0.707);
        else
            designHighShelf (ch.revisionShelf, fs, 2400.0, 0.707, 4.2);
        designOnePoleLowPass (ch.playbackLowPass, fs, revision == 0 ? 5600.0 : (revision == 1 ? 3800.0 : 6800.0));
        // Has to follow the design call above, so that the loop-gain estimate is given the new
        // roll-off and not the previous one.
        ch.loopGain.setPlaybackTone (ch.playbackLowPass);
    }
}

double TslEP3Processor::effectTailSeconds() const
{
    // The longest loop is the time setting plus the wobble's excursion. The sustain alone serves
    // as the gain per pass, because processEffectSample() divides the other loop gains out.
    const double loopMs = static_cast<double> (timeValue->load()) + wobble.excursionMs();
    const double gain = juce::jlimit (0.0, 0.98, static_cast<double> (sustainValue->load()) * 0.01);
    return feedbackTailSeconds (loopMs * 0.001, gain);
}

void TslEP3Processor::processEffectSample (float& left, float& right)
{
    // Motor and wow advance before the preamp-only exit, so the transport keeps moving while the
    // tape is bypassed. The setting spans 55 to 680 ms, well inside these limits.
    const double delayMs = juce::jlimit (40.0, 900.0, motor.step (delaySettingMs));
    const double wow = wowPhase.advance (0.88);

    // Takes back part of the preamp gain, so the knob adds more saturation than loudness: at 2.08
    // the divisor is 1.324, a net small-signal gain of about 1.57 before the shelf.
    const double normaliser = preampGain * 0.3 + 0.7;
    const double fieldScale = fieldScaleFor (preampGain);
    // The sustain knob is the gain of one pass round the loop: the fed-back echo is divided by
    // what the record field and the head add to it at the level being recorded.
    const double smallSignalGain = TapeHysteresis::smallSignalGain (recordBias);

    float* io[2] = { &left, &right };
    DoublePair preamp, echo;
    const DoublePair delays = wobble.delaySamples (delayMs, wow, 0.0, sampleRate);
    for (int c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];
        // The gain comes ahead of the saturator so that it sets the distortion; the shelf then
        // colours the result, harmonics included.
        preamp[c] = ch.revisionShelf.process (ch.saturator.process (static_cast<double> (*io[c]) * preampGain));
    }
    // The preamp level as it reaches the tape (or, with the tape stopped, the output).
    const DoublePair q = preamp / normaliser;

    if (preampOnly)
    {
        // The tape stands still: its content waits for the echo to be switched back in.
        for (int c = 0; c < 2; ++c)
            *io[c] = static_cast<float> (channels[c].dc.process (q[c]));
        return;
    }

    for (int c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];
        const double read = ch.tape.readCubic (static_cast<float> (delays[c]));
        // The filtered signal is both the output and the feedback source, so every repeat passes
        // the low-pass once more and gets duller.
        echo[c] = ch.dc.process (ch.playbackLowPass.process (read));
        *io[c] = static_cast<float> (echo[c]);
    }

    // Read before followRecord() below updates the followers, so the estimate rests on earlier
    // samples. The 1.0 stands for a single playback head.
    const DoublePair loopGains = TapeLoopGain::gainPair (channels[0].loopGain, channels[1].loopGain, smallSignalGain, 1.0);
    // With sustain 0.42, a field scale of 2.77 and a loop gain of 1, this is about 0.152; the
    // multiplication by the field scale in the next line brings it back to 0.42.
    const DoublePair feedback = sustain / (fieldScale * loopGains);
    const DoublePair field = (q + echo * feedback) * fieldScale;

    float written[2];
    TapeHysteresis::recordPair (channels[0].hysteresis, channels[1].hysteresis, field[0], field[1], recordBias, written[0], written[1]);
    for (int c = 0; c < 2; ++c)
    {
        // The follower gets the whole field and the new input's share separately, in the same
        // scale, so q needs fieldScale here too.
        channels[c].loopGain.followRecord (field[c], q[c] * fieldScale, written[c], delays[c], sustain);
        channels[c].tape.write (written[c]);
    }
}
} // namespace tsl
