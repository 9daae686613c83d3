#pragma once

#include "dsp/AsymTanhAdaa.h"
#include "dsp/BbdFilter.h"
#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/DelayLine.h"
#include "dsp/LfoPhase.h"
#include "framework/TimeEffectBase.h"

namespace tsl
{
// Chorus ensemble: a coloured, softly clipping preamp on each input and one mono bucket-brigade
// line fed with their sum, swept by a sine. In chorus mode the left output is the preamp's dry
// signal and the right output the chorus, so the mix puts the chorus on the right alone; in
// vibrato mode both outputs carry the swept signal alone.
class TslCE1Processor : public TimeEffectBase
{
public:
    TslCE1Processor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    EditorSpec describeEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

protected:
    void prepareEffect (double sampleRate, int blockSize) override;
    void resetEffect() override;
    void updateEffect (double sampleRate) override;
    void processEffectSample (float& left, float& right) override;
    // Vibrato is the swept signal alone, whatever the mix.
    bool isKillDry() const override { return vibrato; }

private:
    // One side's preamp and output stage.
    struct Side
    {
        AsymTanhAdaa clipper;
        Biquad inputLowPass;
        DcBlocker dc;
    };

    double preamp (Side& side, float x) const noexcept;

    Side sides[2];
    DelayLine line;
    BbdFilter writeFilter;
    BbdFilter readFilter;
    LfoPhase lfo;
    std::atomic<float>* preampLevelValue = nullptr;
    std::atomic<float>* chorusIntensityValue = nullptr;
    std::atomic<float>* vibratoRateValue = nullptr;
    std::atomic<float>* vibratoDepthValue = nullptr;
    std::atomic<float>* modeValue = nullptr;
    std::atomic<float>* lowZValue = nullptr;
    double preampGain = 1.6;
    double chorusIntensity = 0.55;
    double vibratoRate = 3.2;
    double vibratoDepth = 0.55;
    bool vibrato = false;
    bool lowZ = true;
};
} // namespace tsl
