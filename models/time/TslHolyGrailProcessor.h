#pragma once

#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/DelayLine.h"
#include "dsp/FdnTank.h"
#include "dsp/LfoPhase.h"
#include "dsp/SpringTank.h"
#include "framework/TimeEffectBase.h"

namespace tsl
{
// Three-mode reverb pedal: a spring (mono in), a hall, and the "flerb", where a resonant flanger
// with saturating feedback, swept by a triangle, feeds the hall. Every mode shares the tone
// low-pass (which also sets the tanks' damping) and DC blocking on the output; there is no input
// filtering and no predelay.
class TslHolyGrailProcessor : public TimeEffectBase
{
public:
    TslHolyGrailProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    EditorSpec describeEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

protected:
    void prepareEffect (double sampleRate, int blockSize) override;
    void resetEffect() override;
    void updateEffect (double sampleRate) override;
    void processEffectSample (float& left, float& right) override;
    bool isKillDry() const override { return killDry; }
    double effectTailSeconds() const override;

private:
    struct OutputSide
    {
        DelayLine flanger;
        Biquad tone;
        DcBlocker dc;
    };

    OutputSide sides[2];
    LfoPhase flerbLfo;
    SpringTank spring;
    FdnTank hall;
    std::atomic<float>* reverbValue = nullptr;
    std::atomic<float>* flerbRateValue = nullptr;
    std::atomic<float>* flerbDepthValue = nullptr;
    std::atomic<float>* toneValue = nullptr;
    std::atomic<float>* modeValue = nullptr;
    std::atomic<float>* killDryValue = nullptr;
    float decay = 0.72f;
    double flerbIncrement = 0.45 / 48000.0; // the sweep's phase step per sample
    float flerbDepth = 0.65f;
    float damping = 0.42f;
    int mode = 2;
    bool killDry = false;
};
} // namespace tsl
