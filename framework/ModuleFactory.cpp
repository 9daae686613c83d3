#include "framework/ModuleFactory.h"

#include "models/drive/Tsl808Processor.h"

namespace tsl
{
std::unique_ptr<BuiltInModuleBase> createModule (const juce::String& uri)
{
    if (uri == "tsl://808") return std::make_unique<Tsl808Processor>();

    return nullptr;
}
} // namespace tsl
