/*
 * Opens a plug-in's shared object by hand and copies what its factory reports into plain structs
 * that outlive the library. The steps run in a fixed order: load, module entry, factory queries,
 * then release, module exit and unload. A failure to load or start returns early with `loaded`
 * still false and a reason in `error`.
 */
#include "RawFactory.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <cstring>
#include <dlfcn.h>

namespace tsl::hosttest
{
RawFactoryInfo readFactory (const std::string& path)
{
    RawFactoryInfo info;
    void* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        info.error = dlerror();
        return info;
    }

    using ModuleEntryFn = bool (*) (void*);
    using ModuleExitFn = bool (*)();
    using GetFactoryFn = Steinberg::IPluginFactory* (*)();

    auto entry = reinterpret_cast<ModuleEntryFn> (dlsym (handle, "ModuleEntry"));
    auto exit = reinterpret_cast<ModuleExitFn> (dlsym (handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryFn> (dlsym (handle, "GetPluginFactory"));
    info.hasModuleEntry = entry != nullptr;
    info.hasModuleExit = exit != nullptr;

    // The factory symbol is tested first, so the entry function never runs in a library without
    // one. A missing ModuleEntry is tolerated; one that returns false is not.
    if (getFactory == nullptr || (entry != nullptr && ! entry (handle)))
    {
        info.error = "no usable entry points";
        dlclose (handle);
        return info;
    }

    auto* factory = getFactory();

    Steinberg::PFactoryInfo factoryInfo {};
    factory->getFactoryInfo (&factoryInfo);
    info.vendor = factoryInfo.vendor;
    info.url = factoryInfo.url;
    info.email = factoryInfo.email;
    info.unicode = (factoryInfo.flags & Steinberg::PFactoryInfo::kUnicode) != 0;

    Steinberg::IPluginFactory2* factory2 = nullptr;
    factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2));

    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        RawClassInfo c;
        Steinberg::PClassInfo classInfo {};
        factory->getClassInfo (i, &classInfo);
        // The class ID is 16 raw bytes that may include zeros, so it can't be copied as a string.
        std::memcpy (c.cid.data(), classInfo.cid, 16);
        c.category = classInfo.category;
        c.name = classInfo.name;

        if (factory2 != nullptr)
        {
            Steinberg::PClassInfo2 classInfo2 {};
            factory2->getClassInfo2 (i, &classInfo2);
            c.subCategories = classInfo2.subCategories;
            c.vendor = classInfo2.vendor;
            c.version = classInfo2.version;
            c.sdkVersion = classInfo2.sdkVersion;
        }
        info.classes.push_back (c);
    }

    // Both interfaces go before the exit call and dlclose, because their release code lives inside
    // the library.
    if (factory2 != nullptr)
        factory2->release();
    factory->release();
    info.loaded = true;

    if (exit != nullptr)
        exit();
    dlclose (handle);
    return info;
}
} // namespace tsl::hosttest
