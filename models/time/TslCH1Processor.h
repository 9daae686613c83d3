#pragma once

#include "dsp/BbdFilter.h"
#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/DelayLine.h"
#include "dsp/LfoPhase.h"
#include "framework/TimeEffectBase.h"

namespace tsl
{
// Stereo chorus in two circuit revisions: the analogue BBD one saturates its input softly and
// band-limits it at 7.8 kHz, the digital one is clean up to 16.5 kHz. Each channel reads its own
// line at 9.2 ms plus a triangle, the two half a cycle apart; a low-pass and a level act on the
// chorus signal alone.
class TslCH1Processor : public TimeEffectBase
{
public:
    TslCH1Processor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    EditorSpec describeEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

protected:
    void prepareEffect (double sampleRate, int blockSize) override;
    void resetEffect() override;
    void updateEffect (double sampleRate) override;
    void processEffectSample (float& left, float& right) override;
    bool isKillDry() const override { return killDry; }

private:
    struct BbdChannel
    {
        DelayLine line;
        BbdFilter bbd;
        Biquad wetLowPass;
        DcBlocker dc;
    };

    BbdChannel channels[2];
    LfoPhase lfo;
    std::atomic<float>* effectLevelValue = nullptr;
    std::atomic<float>* wetEqValue = nullptr;
    std::atomic<float>* rateValue = nullptr;
    std::atomic<float>* depthValue = nullptr;
    std::atomic<float>* revisionValue = nullptr;
    std::atomic<float>* killDryValue = nullptr;
    double effectLevel = 0.75;
    double rate = 1.1;
    double depth = 0.55;
    bool digital = false;
    bool killDry = false;
};
} // namespace tsl
