/*
 * Models an overdrive pedal as one chain per channel: input high-pass, diode feedback clipper, a
 * tanh swing limit, DC blocker, tone low-pass and shelf, mid hump and an output low-pass. Control
 * values go from atomic parameter handles through updateModel, which turns them into clipper
 * settings, filter coefficients and the shared output level. The filters driven by knobs or era
 * get their coefficients there and not in prepareModel, so updateModel has to run before the first
 * sample. Single samples and whole blocks take separate routes through the same stages, and a
 * change to one must be repeated in the other.
 */
#include "models/drive/Tsl808Processor.h"

#include "dsp/AudioTaper.h"
#include "dsp/LogCoshPair.h"
#include "editor/PedalEditorFactory.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"

#include <cmath>

namespace tsl
{
namespace
{
    // The first two fields go to the diode clipper and give way to fixed values in the asymmetric
    // diode mod; the other three set filters and apply in each diode mod.
    struct EraSettings
    {
        double isat;
        double emission;
        double outputLowPassHz;
        double midHumpDb;
        double inputHighPassHz;
    };

    // Rows are picked by the index of the "era" choice, so their order must match the strings in
    // createParameterLayout. A new row also needs a new string there and a higher count in
    // updateModel's choiceIndex call.
    constexpr EraSettings eras[] = {
        { 1.1e-10, 2.05, 6200.0, 1.5, 32.0 }, // TS-808 (1979)
        { 2.52e-9, 1.75, 9200.0, 1.5, 32.0 }, // TS9 (1982)
        { 2.52e-9, 1.75, 5400.0, 2.4, 42.0 }, // TS10 (1986)
    };

    // Values equal the positions of the "clip_mod" strings. symStock is the fall-through case:
    // updateModel tests for the other two and otherwise uses the era's own diodes.
    enum DiodeMod { symStock = 0, asymMod = 1, liftBoost = 2 };
} // namespace

// The layout is built before the base class exists, which is why createParameterLayout has to be
// static.
Tsl808Processor::Tsl808Processor()
    : PedalProcessorBase ("Tessel 808", createParameterLayout(), 1, "tsl://808", "Overdrive")
{
    // The IDs must match the layout exactly, since JUCE returns a null pointer for an unknown ID
    // and updateModel reads through these handles.
    driveValue = parameters.getRawParameterValue ("drive");
    toneValue = parameters.getRawParameterValue ("tone");
    levelValue = parameters.getRawParameterValue ("level");
    eraValue = parameters.getRawParameterValue ("era");
    clipModValue = parameters.getRawParameterValue ("clip_mod");
}

juce::AudioProcessorValueTreeState::ParameterLayout Tsl808Processor::createParameterLayout()
{
    using namespace parameterMakers;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (knob ("drive", "Drive", 4.5f));
    layout.add (knob ("tone", "Tone", 5.5f));
    layout.add (knob ("level", "Level", 6.0f));
    layout.add (choice ("era", "Circuit Era", { "TS-808 (1979)", "TS9 (1982)", "TS10 (1986)" }, 0));
    layout.add (choice ("clip_mod", "Diode Mod", { "Sym Stock", "Asym Mod", "Lift Boost" }, 0));
    addCommonParameters (layout, 1);
    return layout;
}

EditorSpec Tsl808Processor::describeEditor() const
{
    EditorSpec spec;
    spec.theme = parameterMakers::theme ("808 OVERDRIVE", "WDF FEEDBACK LOOP // MID-HUMP 720Hz", "CIRCUIT 1979",
                                          { 0xff1a8a56, 0xff0c472c, 0xff49f29b, 0xfff6f9f4, 0xffb8e6ce, 0xff1a1d1b, 0xff49f29b });
    // The first string of each entry is a parameter ID from createParameterLayout; the second is
    // only the caption.
    spec.knobs = { { "drive", "OVERDRIVE", {} }, { "tone", "TONE", {} }, { "level", "LEVEL", {} } };
    spec.switches = { { "era", "CIRCUIT ERA", false }, { "clip_mod", "DIODE MOD", false } };
    return spec;
}

juce::AudioProcessorEditor* Tsl808Processor::createEditor()
{
    return ui::createPedalEditor (*this, describeEditor());
}

void Tsl808Processor::prepareModel (double fs, double, int)
{
    for (auto& r : channels)
    {
        // The 51000 equals rDrive at its lowest, with the drive at 0; updateModel hands the
        // current value to updateCoefficients.
        r.clipper.prepare (fs, 4700.0, 4.7e-8, 51000.0, 5.1e-11);
        r.dc.setCutoff (3.4, fs);
        r.dc.clearState();
        r.toneLowPass.clearState();
        r.toneShelf.clearState();
        r.midHump.clearState();
        r.eraLowPass.clearState();
    }
}

void Tsl808Processor::resetModel()
{
    for (auto& r : channels)
    {
        for (auto* f : { &r.inputHighPass, &r.toneLowPass, &r.toneShelf, &r.midHump, &r.eraLowPass })
            f->clearState();
        r.clipper.reset();
        r.dc.clearState();
    }
}

void Tsl808Processor::updateModel (double fs, double)
{
    const double d = knob01 (driveValue);
    const double t = knob01 (toneValue);
    const double v = knob01 (levelValue);
    const auto& era = eras[choiceIndex (eraValue, 3)];
    const int mod = choiceIndex (clipModValue, 3);

    // Runs from 51000 at d = 0 to 551000 at d = 1; halfway it is 301000.
    const double rDrive = 51000.0 + 500000.0 * d;
    const double isat = mod == asymMod ? 2.52e-9 : era.isat;
    // Unequal values for the two polarities make the clipping asymmetric, whichever era is
    // selected.
    const double nPos = mod == asymMod ? 3.5 : era.emission;
    const double nNeg = mod == asymMod ? 1.75 : era.emission;
    const double levelScale = mod == liftBoost ? 0.45 : 1.0;

    // The 0.05 is added after the scaling, so it is the same in each mod. With a taper value of 1
    // the level is 2.4, or 1.1075 in the lift mod, whose unclipped signal would otherwise come out
    // much louder.
    level = 2.35 * audioTaper (v) * levelScale + 0.05;

    // Both channels get the same settings even for mono input, so the records differ only in their
    // signal history.
    for (auto& r : channels)
    {
        r.clipper.updateCoefficients (rDrive);
        r.clipper.isat = isat;
        r.clipper.nPos = nPos;
        r.clipper.nNeg = nNeg;
        r.clipper.linear = mod == liftBoost;
        r.clipper.vt = 0.02585;

        // The tone knob moves two filters together. The corner rises exponentially from 1100 Hz at
        // t = 0 through about 2254 Hz at 0.5 to 4620 Hz at 1, while the shelf goes from -5.5 dB
        // through flat to +5.5 dB.
        designOnePoleLowPass (r.toneLowPass, fs, 1100.0 * std::pow (4.2, t));
        designHighShelf (r.toneShelf, fs, 1450.0, 0.707, (t - 0.5) * 11.0);
        designPeak (r.midHump, fs, 720.0, 1.15, era.midHumpDb);
        designOnePoleLowPass (r.eraLowPass, fs, era.outputLowPassHz);
        designOnePoleHighPass (r.inputHighPass, fs, era.inputHighPassHz);
    }
}

// The chain up to the clipper and after it; the clipper itself runs between them.
inline double Tsl808Processor::beforeClipper (Overdrive808Channel& r, double x) noexcept
{
    return r.inputHighPass.process (0.35 * x);
}

namespace
{
    // The tone, mid hump and era filters after the op-amp's swing, for one channel's records or
    // a stereo pair's two-lane views.
    template <typename Blocker, typename Filter, typename Sample>
    Sample toneStage (Blocker& dc, Filter& toneLowPass, Filter& toneShelf, Filter& midHump, Filter& eraLowPass, Sample c, double level) noexcept
    {
        // The blocker comes first because asymmetric clipping leaves a DC offset that the filters
        // and level would otherwise carry on.
        const Sample e = dc.process (c);
        const Sample f = eraLowPass.process (midHump.process (toneShelf.process (toneLowPass.process (e))));
        return f * level * 0.95;
    }
} // namespace

inline double Tsl808Processor::afterSwing (Overdrive808Channel& r, double c) noexcept
{
    return toneStage (r.dc, r.toneLowPass, r.toneShelf, r.midHump, r.eraLowPass, c, level);
}

double Tsl808Processor::processModelSample (int channel, double x)
{
    auto& r = channels[channel & 1];
    // The scaled tanh passes small signals almost unchanged and keeps the result within 3.8 either
    // way: a clipper output of 3.8 becomes about 2.89. The mask maps the channel number onto the
    // two records.
    return afterSwing (r, 3.8 * std::tanh (r.clipper.process (beforeClipper (r, x)) / 3.8));
}

// The same chain in two stages over the block, a stereo pair's two channels side by side: up to
// and through the clipper, whose solve waits on the previous sample's, then the rest, which does
// not and so runs at full speed on its own.
void Tsl808Processor::processModelBlock (double* const* io, int numChannels, int numSamples)
{
    forEachSamplePairOf (io, numChannels, numSamples, [this] (int a, int b) {
        auto& l = channels[a];
        auto& r = channels[b];
        return [inputHighPass = BiquadPair (l.inputHighPass, r.inputHighPass), clipper = DiodeFeedbackClipperPair (l.clipper, r.clipper)] (
                   DoublePair x) mutable { return clipper.process (inputHighPass.process (0.35 * x)); };
    });
    // This pass reads the clipper output that the first pass left in io, so the two cannot be
    // swapped or merged without moving the tanh too. It captures this because level is a member.
    forEachSamplePairOf (io, numChannels, numSamples, [this] (int a, int b) {
        auto& l = channels[a];
        auto& r = channels[b];
        return [this, dc = DcBlockerPair (l.dc, r.dc), toneLowPass = BiquadPair (l.toneLowPass, r.toneLowPass), toneShelf = BiquadPair (l.toneShelf, r.toneShelf),
                midHump = BiquadPair (l.midHump, r.midHump), eraLowPass = BiquadPair (l.eraLowPass, r.eraLowPass)] (DoublePair y) mutable {
            return sanitizeSample (toneStage (dc, toneLowPass, toneShelf, midHump, eraLowPass, 3.8 * tanhPair (y / 3.8), level));
        };
    });
}
} // namespace tsl
