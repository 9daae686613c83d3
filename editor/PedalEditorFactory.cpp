/*
 * Creates the shared editor on the heap from the spec's parts; the caller owns it.
 */
#include "editor/PedalEditorFactory.h"

#include "editor/PedalEditorBase.h"

namespace tsl::ui
{
juce::AudioProcessorEditor* createPedalEditor (BuiltInModuleBase& processor, const EditorSpec& spec)
{
    return new PedalEditorBase (processor, spec.theme, spec.knobs, spec.switches);
}
} // namespace tsl::ui
