#pragma once

#include "dsp/BbdFilter.h"
#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/DelayLine.h"
#include "dsp/LfoPhase.h"
#include "framework/TimeEffectBase.h"

namespace tsl
{
// Analogue chorus: one bucket-brigade line per channel swept by a strict triangle around
// 9.8 ms, with a mid pre-emphasis before the line and the matching de-emphasis after it, fixed
// 5 kHz BBD filters and a soft clip at the chip's input. "Stereo CE-2W" puts the right channel's
// sweep half a cycle away from the left.
class TslCE2Processor : public TimeEffectBase
{
public:
    TslCE2Processor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    EditorSpec describeEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

protected:
    void prepareEffect (double sampleRate, int blockSize) override;
    void resetEffect() override;
    void updateEffect (double sampleRate) override;
    void processEffectSample (float& left, float& right) override;

private:
    struct BbdChannel
    {
        DelayLine line;
        Biquad preEmphasis;
        Biquad deEmphasis;
        BbdFilter writeFilter;
        BbdFilter readFilter;
        DcBlocker dc;
    };

    BbdChannel channels[2];
    LfoPhase lfo;
    std::atomic<float>* rateValue = nullptr;
    std::atomic<float>* depthValue = nullptr;
    std::atomic<float>* emphasisValue = nullptr;
    std::atomic<float>* chipValue = nullptr;
    std::atomic<float>* stereoValue = nullptr;
    double rate = 0.85;
    double depth = 0.55;
    double headroom = 1.25;
    bool stereo = true;
};
} // namespace tsl
