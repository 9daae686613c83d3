/*
 * Runs an overdrive as a chain of input high-pass, diode clipper, asymmetric swing stage, DC
 * blocker, mid peak, tone shelf and output level. The two switches pick a row of constants from a
 * table, and updateModel combines it with the knobs to set up both channels alike. prepareModel
 * designs none of the biquads, so updateModel must run before audio. The per-sample path nests the
 * stages in one expression, while the block path makes three passes over the same buffers; both
 * use the same channel state and the shared toneStage.
 */
#include "models/drive/TslSD1Processor.h"

#include "dsp/AudioTaper.h"
#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"

namespace tsl
{
namespace
{
    struct SD1Setting
    {
        // Diode factor of the clipper's positive side. updateModel fixes the negative side at
        // 1.75, so 3.5 makes the sides differ two to one and 1.75 makes them equal.
        double nPos;
        double posScale;
        double negScale;
        double inputHighPassHz;
        double midHz;
        double midDb;
    };

    // [symmetric][waza]
    constexpr SD1Setting settings[2][2] = {
        { { 3.5, 2.6, 1.7, 42.0, 820.0, 2.0 }, { 3.5, 3.2, 2.1, 24.0, 520.0, 3.2 } },
        { { 1.75, 2.8, 2.8, 42.0, 820.0, 2.0 }, { 1.75, 2.8, 2.8, 24.0, 520.0, 3.2 } },
    };
} // namespace

TslSD1Processor::TslSD1Processor()
    : PedalProcessorBase ("Tessel SD-1", createParameterLayout(), 1, "tsl://sd1", "Overdrive")
{
    driveValue = parameters.getRawParameterValue ("drive");
    toneValue = parameters.getRawParameterValue ("tone");
    levelValue = parameters.getRawParameterValue ("level");
    voicingValue = parameters.getRawParameterValue ("voicing");
    clipSymValue = parameters.getRawParameterValue ("clip_sym");
}

juce::AudioProcessorValueTreeState::ParameterLayout TslSD1Processor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (knob ("drive", "Drive", 5.0f));
    layout.add (knob ("tone", "Tone", 5.5f));
    layout.add (knob ("level", "Level", 6.0f));
    layout.add (choice ("voicing", "Voicing", { "Standard (1981)", "Waza Custom" }, 0));
    // updateModel reads this choice and the voicing as plain off or on, so a third entry in either
    // list would have no table row or column of its own.
    layout.add (choice ("clip_sym", "Clipping", { "Asym (SD-1 3-Diode)", "Sym (2-Diode)" }, 0));
    addCommonParameters (layout, 1);
    return layout;
}

EditorSpec TslSD1Processor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = parameterMakers::theme ("SD-1 SUPER DRIVE", "ASYMMETRIC 3-DIODE WDF + ADAA + DC BLOCK", "CIRCUIT 1981",
                                          { 0xffe0a817, 0xff9b6908, 0xffffea75, 0xff1a160c, 0xff3a2f14, 0xff1b1a18, 0xffffd54f });
    spec.knobs = { { "level", "LEVEL", {} }, { "tone", "TONE", {} }, { "drive", "DRIVE", {} } };
    spec.switches = { { "voicing", "VOICING", false }, { "clip_sym", "SYMMETRY", false } };
    return spec;
}

juce::AudioProcessorEditor* TslSD1Processor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void TslSD1Processor::prepareModel (double fs, double, int)
{
    for (auto& r : channels)
    {
        // The drive resistance passed here, 33000, is also the lowest value that updateModel
        // computes, and updateModel replaces it with the knob's value.
        r.clipper.prepare (fs, 4700.0, 4.7e-8, 33000.0, 4.7e-11);
        r.asymClip.reset();
        r.dc.setCutoff (3.4, fs);
        r.dc.clearState();
        r.toneShelf.clearState();
        r.midHump.clearState();
    }
}

void TslSD1Processor::resetModel()
{
    for (auto& r : channels)
    {
        r.inputHighPass.clearState();
        r.toneShelf.clearState();
        r.midHump.clearState();
        r.clipper.reset();
        r.asymClip.reset();
        r.dc.clearState();
    }
}

void TslSD1Processor::updateModel (double fs, double)
{
    const double d = knob01 (driveValue);
    const double t = knob01 (toneValue);
    const double v = knob01 (levelValue);
    // Clipping picks the row and voicing the column: symmetric with Waza gives settings[1][1],
    // which has nPos 1.75, equal scales of 2.8, a 24 Hz high-pass and a 3.2 dB peak at 520 Hz.
    const auto& s = settings[isOn (clipSymValue) ? 1 : 0][isOn (voicingValue) ? 1 : 0];

    // A taper output from 0 to 1 moves the resistance from 33000 to 983000; the fixed part keeps
    // it well above zero at minimum drive.
    const double rDrive = 33000.0 + 950000.0 * audioTaper (d);
    // The added 0.05 leaves a little output when the taper gives 0; a taper output of 1 gives
    // 2.45.
    level = 2.4 * audioTaper (v) + 0.05;

    for (auto& r : channels)
    {
        r.clipper.updateCoefficients (rDrive);
        r.clipper.isat = 2.52e-9;
        r.clipper.vt = 0.02585;
        r.clipper.nPos = s.nPos;
        r.clipper.nNeg = 1.75;
        r.clipper.linear = false;
        r.asymClip.setShape (s.posScale, s.negScale);

        designOnePoleHighPass (r.inputHighPass, fs, s.inputHighPassHz);
        designPeak (r.midHump, fs, s.midHz, 1.0, s.midDb);
        // The shelf is flat at t = 0.45, not at mid travel: t = 0 gives -6.3 dB and t = 1 gives
        // +7.7 dB.
        designHighShelf (r.toneShelf, fs, 1300.0, 0.707, (t - 0.45) * 14.0);
    }
}

// The chain up to the diode clipper and after it; the clipper itself runs between them.
inline double TslSD1Processor::beforeClipper (SD1Channel& r, double x) noexcept
{
    // processModelBlock repeats this 0.36 in its first pass, so the input scaling must be changed
    // in both places or the clipper is driven differently in each path.
    return r.inputHighPass.process (0.36 * x);
}

// The chain after the op-amp's swing stage.
namespace
{
    // The mid peak and tone shelf after the swing stage, for one channel's records or a stereo
    // pair's two-lane views.
    template <typename Blocker, typename Filter, typename Sample>
    Sample toneStage (Blocker& dc, Filter& midHump, Filter& toneShelf, Sample c, double level) noexcept
    {
        // Uneven clipping shifts the signal's average level, so the offset is taken out before the
        // peak and shelf.
        const Sample e = dc.process (c);
        const Sample f = toneShelf.process (midHump.process (e));
        return f * level * 0.92;
    }
} // namespace

inline double TslSD1Processor::afterAsymClip (SD1Channel& r, double c) noexcept
{
    return toneStage (r.dc, r.midHump, r.toneShelf, c, level);
}

double TslSD1Processor::processModelSample (int channel, double x)
{
    auto& r = channels[channel & 1];
    // Reads from the inside out: input filter, diode clipper, swing stage, then tone and level.
    return afterAsymClip (r, r.asymClip.process (r.clipper.process (beforeClipper (r, x))));
}

// The same chain in three stages over the block: up to and through the diode clipper (a stereo
// pair's two channels side by side), the swing stage over the whole block, the rest.
void TslSD1Processor::processModelBlock (double* const* io, int numChannels, int numSamples)
{
    forEachSamplePairOf (io, numChannels, numSamples, [this] (int a, int b) {
        auto& l = channels[a];
        auto& r = channels[b];
        // The returned callable owns the two-lane views, so filter and clipper state carries on
        // from sample to sample; it is mutable because processing changes that state.
        return [inputHighPass = BiquadPair (l.inputHighPass, r.inputHighPass), clipper = DiodeFeedbackClipperPair (l.clipper, r.clipper)] (
                   DoublePair x) mutable { return clipper.process (inputHighPass.process (0.36 * x)); };
    });
    // Reads what the first pass left in io, so that pass must be complete for the block. Each
    // channel keeps its own clipper history, and the mask keeps the index within the two records.
    for (int c = 0; c < numChannels; ++c)
        channels[c & 1].asymClip.processBlock (io[c], numSamples);
    forEachSamplePairOf (io, numChannels, numSamples, [this] (int a, int b) {
        auto& l = channels[a];
        auto& r = channels[b];
        // Captures this as well as the views because level is read for each sample. The result is
        // screened here, at the last stage, before it goes back to the buffer.
        return [this, dc = DcBlockerPair (l.dc, r.dc), midHump = BiquadPair (l.midHump, r.midHump), toneShelf = BiquadPair (l.toneShelf, r.toneShelf)] (
                   DoublePair y) mutable { return sanitizeSample (toneStage (dc, midHump, toneShelf, y, level)); };
    });
}
} // namespace tsl
