#pragma once

#include "framework/BuiltInModuleBase.h"

#include <memory>

namespace tsl
{
// The model factory: exact, case-sensitive match of the URI; an unknown URI gives no processor.
std::unique_ptr<BuiltInModuleBase> createModule (const juce::String& uri);
} // namespace tsl
