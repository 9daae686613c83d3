#include "editor/PedalEditorFactory.h"

namespace tsl::ui
{
juce::AudioProcessorEditor* createPedalEditor (BuiltInModuleBase& processor, const EditorSpec&)
{
    // Until the pedal face exists, every model shows JUCE's generic parameter editor.
    return new juce::GenericAudioProcessorEditor (processor);
}
} // namespace tsl::ui
