/*
 * Loads the built VST3 binary with dlopen, calls its ModuleEntry when it exports one, and takes
 * its plug-in factory; the destructor undoes these steps in reverse order. The first failure is
 * kept as the error text, and a failed open or a failed entry skips every later step.
 */
#pragma once

// The built module opened as a host opens it: loaded from the bundle, entered, and its factory taken.

#include <pluginterfaces/base/ipluginbase.h>

#include <juce_core/juce_core.h>

#include <string>

#include <dlfcn.h>

namespace hosttest
{
inline juce::File builtBundle() { return juce::File (MORVANE_VST3_PATH); }

inline juce::File builtModuleBinary()
{
    return builtBundle().getChildFile ("Contents/x86_64-linux/Morvane.so");
}

class LoadedModule
{
public:
    LoadedModule()
    {
        // RTLD_NOW resolves all of the binary's symbols before dlopen returns, so an unresolved
        // symbol fails here with dlerror's text.
        handle = dlopen (builtModuleBinary().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
        {
            error = dlerror();
            return;
        }

        using InitFunction = bool (*) (void*);

        // A module without ModuleEntry is still searched for a factory, and entered stays false,
        // so ModuleExit is never called for it.
        if (auto init = reinterpret_cast<InitFunction> (dlsym (handle, "ModuleEntry")))
        {
            entered = init (handle);

            if (! entered)
            {
                error = "ModuleEntry failed";
                return;
            }
        }

        using GetFactory = Steinberg::IPluginFactory* (*) ();

        if (auto get = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory")))
            factory = get();

        if (factory == nullptr)
            error = "no plug-in factory";
    }

    ~LoadedModule()
    {
        // The factory is released before ModuleExit and dlclose, while the code behind it is still
        // loaded.
        if (factory != nullptr)
            factory->release();

        if (entered)
        {
            using ExitFunction = bool (*) ();

            if (auto exit = reinterpret_cast<ExitFunction> (dlsym (handle, "ModuleExit")))
                exit();
        }

        if (handle != nullptr)
            dlclose (handle);
    }

    /** Empty once the factory is there. */
    const std::string& getError() const { return error; }

    void* getHandle() const { return handle; }
    Steinberg::IPluginFactory* getFactory() const { return factory; }

private:
    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
    std::string error;

    JUCE_DECLARE_NON_COPYABLE (LoadedModule)
};
} // namespace hosttest
