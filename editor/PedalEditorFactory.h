#pragma once

#include "framework/BuiltInModuleBase.h"

namespace tsl::ui
{
// Builds the editor that a model's createEditor returns, from the model's own description.
juce::AudioProcessorEditor* createPedalEditor (BuiltInModuleBase& processor, const EditorSpec& spec);
} // namespace tsl::ui
