/*
 * Builds the bundle's three Turtle texts (manifest, plug-in with ports, UI) and writes them beside
 * the shared library. Port indices come from Lv2Plugin's Port enum and parameterPort, and defaults
 * come from Lv2Plugin::defaultPortValue, so the declared ports match what the instance connects
 * and reads. Each parameter's port type comes from kindOf, and its unit from unitFor. writeBundle
 * keeps the runtime alive while it makes one processor, renders dsp and ui from it, and destroys
 * it before any file is written. An empty dsp text means a parameter cannot be declared, and then
 * nothing is written.
 */
#include "lv2/Lv2TurtleWriter.h"
#include "lv2/Lv2Plugin.h"
#include "lv2/Lv2Runtime.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace
{
// The UI's URI is the plug-in's with ":UI" appended, the same form Lv2Ui.cpp uses for its
// descriptor, so the manifest, dsp.ttl and the UI binary all name the same UI.
const juce::String pluginUri (JucePlugin_LV2URI);
const juce::String uiUri = pluginUri + ":UI";

// Named choices are listed while there are at most this many.
constexpr int maxScalePoints = 128;

/** A float as Turtle reads it back to the same float, always with a decimal point. */
juce::String number (float value)
{
    char text[48];
    // Nine significant digits are enough for any float to read back unchanged.
    std::snprintf (text, sizeof (text), "%.9g", (double) value);
    juce::String result (text);
    // A whole number such as 1 prints as "1", which Turtle would read as an integer, so ".0" is
    // added; "0.5" and "1e+10" stay as they are, and so do "nan" and "inf".
    return result.containsAnyOf (".eE") || result.containsAnyOf ("ni") ? result : result + ".0";
}

juce::String quoted (const juce::String& text)
{
    // Backslashes are doubled before quotes are escaped, so the backslashes added for quotes are
    // not doubled again; newlines become spaces so the literal stays on one line.
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", " ") + "\"";
}

const char* prefixes =
    "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
    "\n";

bool writeFile (const juce::File& file, const juce::String& text)
{
    // The file is written as plain bytes without a Unicode header, with "\n" line endings.
    if (file.replaceWithText (text, false, false, "\n"))
        return true;

    std::cerr << "Could not write " << file.getFullPathName() << '\n';
    return false;
}
} // namespace

//==============================================================================
bool Lv2TurtleWriter::isValidSymbol (const juce::String& symbol)
{
    // An empty symbol, or one starting with a digit, is refused: "gain_1" passes, "1gain" and
    // "dry-wet" do not.
    if (symbol.isEmpty() || juce::CharacterFunctions::isDigit (symbol[0]))
        return false;

    return symbol.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

juce::String Lv2TurtleWriter::unitFor (const juce::String& label)
{
    // The label is trimmed first; "ms" matches in any case, the others only exactly, so " Hz "
    // gives units:hz but "hz" gives no unit.
    const auto unit = label.trim();

    if (unit.equalsIgnoreCase ("ms")) return "units:ms";
    if (unit == "Hz")                 return "units:hz";
    if (unit == "dB")                 return "units:db";
    if (unit == "%")                  return "units:pc";

    return {};
}

Lv2TurtleWriter::Kind Lv2TurtleWriter::kindOf (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();

    // Only a step of exactly 1 from a whole start counts as stepped; any other interval, including
    // 0, is continuous.
    if (range.interval != 1.0f || range.start != std::floor (range.start))
        return Kind::continuous;

    // A whole-number range from 0 to 1 is a switch, whatever its texts say.
    if (range.start == 0.0f && range.end == 1.0f)
        return Kind::toggled;

    // Whole numbers whose texts are names (a filter mode, a wave, a division), not the numbers.
    if (range.end - range.start < (float) maxScalePoints)
        for (auto value = range.start; value <= range.end; value += 1.0f)
            if (parameter.getText (range.convertTo0to1 (value), 1024).trim() != juce::String ((int) value))
                return Kind::enumeration;

    // Ranges spanning 128 or more steps are never checked for names, and ranges whose every value
    // reads as its own number (0..10 shown as "0".."10") are plain integers; 0..2 shown as "Low",
    // "Mid", "High" would have been an enumeration above.
    return Kind::integer;
}

//==============================================================================
juce::String Lv2TurtleWriter::manifest (const juce::String& binaryName)
{
    // The library's file name is escaped so it can stand inside the angle brackets as a relative
    // reference.
    const auto binary = juce::URL::addEscapeChars (binaryName, false);

    juce::String os;
    os << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
          "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
          "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n"
          "\n"
          "<" << pluginUri << ">\n"
          "\ta lv2:Plugin , lv2:DelayPlugin ;\n"
          "\tlv2:binary <" << binary << "> ;\n"
          "\trdfs:seeAlso <dsp.ttl> .\n";

   #if MORVANE_LV2_HAS_UI
    os << "\n"
          "<" << uiUri << ">\n"
          "\ta ui:X11UI ;\n"
          "\tlv2:binary <" << binary << "> ;\n"
          "\trdfs:seeAlso <ui.ttl> .\n";
   #endif

    return os;
}

juce::String Lv2TurtleWriter::dsp (juce::AudioProcessor& processor)
{
    // "1.2.3" gives minor version 2 and micro version 3; a version with fewer parts reads the
    // missing ones as empty strings, which become 0.
    const auto versionParts = juce::StringArray::fromTokens (JucePlugin_VersionString, ".", "");

    juce::String os;
    os << prefixes
       << "<" << pluginUri << ">\n"
          "\ta lv2:Plugin , lv2:DelayPlugin , doap:Project ;\n"
          "\tdoap:name " << quoted (JucePlugin_Name) << " ;\n"
          "\tlv2:minorVersion " << versionParts[1].getIntValue() << " ;\n"
          "\tlv2:microVersion " << versionParts[2].getIntValue() << " ;\n"
          "\tdoap:maintainer [\n"
          "\t\ta foaf:Person ;\n"
          "\t\tfoaf:name " << quoted (JucePlugin_Manufacturer) << " ;\n"
          "\t] ;\n"
          "\tdoap:release [\n"
          "\t\ta doap:Version ;\n"
          "\t\tdoap:revision " << quoted (JucePlugin_VersionString) << " ;\n"
          "\t] ;\n";

   #if MORVANE_LV2_HAS_UI
    os << "\tui:ui <" << uiUri << "> ;\n";
   #endif

    os << "\tlv2:requiredFeature urid:map ;\n"
          "\tlv2:optionalFeature lv2:hardRTCapable , opts:options , bufs:boundedBlockLength ;\n"
          "\tlv2:extensionData state:interface ;\n"
          "\topts:supportedOption bufs:maxBlockLength , bufs:nominalBlockLength ;\n"
          "\tlv2:port [\n";

    using P = Lv2Plugin;
    // Each audio port block ends by closing itself and opening the next, so the blocks chain
    // inside one lv2:port list.
    const auto audioPort = [&os] (uint32_t index, bool isInput, int channel)
    {
        os << "\t\ta lv2:AudioPort , lv2:" << (isInput ? "InputPort" : "OutputPort") << " ;\n"
              "\t\tlv2:index " << (int) index << " ;\n"
              "\t\tlv2:symbol \"audio_" << (isInput ? "in_" : "out_") << channel << "\" ;\n"
              "\t\tlv2:name \"Audio " << (isInput ? "In " : "Out ") << channel << "\" ;\n"
              "\t] , [\n";
    };

    // Indices come from Lv2Plugin's enum, so the declared order matches the instance's own.
    audioPort (P::audioInLeft, true, 1);
    audioPort (P::audioInRight, true, 2);
    audioPort (P::audioOutLeft, false, 1);
    audioPort (P::audioOutRight, false, 2);

    // The free-wheeling block at the end of this text is left open; each parameter below starts by
    // closing the block before it, and the final "] ." closes the last one.
    os << "\t\ta lv2:InputPort , atom:AtomPort ;\n"
          "\t\tatom:bufferType atom:Sequence ;\n"
          "\t\tatom:supports midi:MidiEvent ;\n"
          "\t\tlv2:designation lv2:control ;\n"
          "\t\trsz:minimumSize 8192 ;\n"
          "\t\tlv2:portProperty lv2:connectionOptional ;\n"
          "\t\tlv2:index " << (int) P::midiIn << " ;\n"
          "\t\tlv2:symbol \"in\" ;\n"
          "\t\tlv2:name \"MIDI In\" ;\n"
          "\t] , [\n"
          // The host's transport on an input of its own: hosts may send no position to an input that
          // also takes MIDI.
          "\t\ta lv2:InputPort , atom:AtomPort ;\n"
          "\t\tatom:bufferType atom:Sequence ;\n"
          "\t\tatom:supports time:Position ;\n"
          "\t\tlv2:portProperty lv2:connectionOptional ;\n"
          "\t\tlv2:index " << (int) P::timeIn << " ;\n"
          "\t\tlv2:symbol \"time\" ;\n"
          "\t\tlv2:name \"Transport\" ;\n"
          "\t] , [\n"
          "\t\ta lv2:OutputPort , atom:AtomPort ;\n"
          "\t\tatom:bufferType atom:Sequence ;\n"
          "\t\tlv2:designation lv2:control ;\n"
          "\t\tlv2:portProperty lv2:connectionOptional ;\n"
          "\t\tlv2:index " << (int) P::notifyOut << " ;\n"
          "\t\tlv2:symbol \"out\" ;\n"
          "\t\tlv2:name \"Notify\" ;\n"
          "\t] , [\n"
          "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
          "\t\tlv2:designation lv2:enabled ;\n"
          "\t\tlv2:index " << (int) P::enabledIn << " ;\n"
          "\t\tlv2:symbol \"enabled\" ;\n"
          "\t\tlv2:name \"Enabled\" ;\n"
          "\t\tlv2:default 1 ;\n"
          "\t\tlv2:minimum 0 ;\n"
          "\t\tlv2:maximum 1 ;\n"
          "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
          "\t] , [\n"
          "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
          "\t\tlv2:designation lv2:freeWheeling ;\n"
          "\t\tlv2:index " << (int) P::freeWheelingIn << " ;\n"
          "\t\tlv2:symbol \"freeWheeling\" ;\n"
          "\t\tlv2:name \"Free Wheeling\" ;\n"
          "\t\tlv2:default 0 ;\n"
          "\t\tlv2:minimum 0 ;\n"
          "\t\tlv2:maximum 1 ;\n"
          "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n";

    const auto& parameters = processor.getParameters();

    // Parameters become ports in the processor's parameter order, at the same index parameterPort
    // gives the instance.
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (parameters[i]);

        // Any parameter that is not ranged, or whose ID cannot be a symbol, makes the whole text
        // empty, which writeBundle reports as failure.
        if (parameter == nullptr || ! isValidSymbol (parameter->getParameterID()))
            return {};

        const auto& range = parameter->getNormalisableRange();
        const auto kind = kindOf (*parameter);

        // The minimum and maximum are the range's plain ends, the units the instance reads its
        // ports in.
        os << "\t] , [\n"
              "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
              "\t\tlv2:index " << (int) Lv2Plugin::parameterPort (i) << " ;\n"
              "\t\tlv2:symbol \"" << parameter->getParameterID() << "\" ;\n"
              "\t\tlv2:name " << quoted (parameter->getName (1024)) << " ;\n"
              "\t\tlv2:default " << number (Lv2Plugin::defaultPortValue (*parameter)) << " ;\n"
              "\t\tlv2:minimum " << number (range.start) << " ;\n"
              "\t\tlv2:maximum " << number (range.end) << " ;\n";

        // A port without a recognised unit gets no units:unit line.
        if (const auto unit = unitFor (parameter->getLabel()); unit.isNotEmpty())
            os << "\t\tunits:unit " << unit << " ;\n";

        switch (kind)
        {
            case Kind::toggled:     os << "\t\tlv2:portProperty lv2:integer , lv2:toggled ;\n"; break;
            case Kind::integer:     os << "\t\tlv2:portProperty lv2:integer ;\n"; break;
            case Kind::continuous:  break;
            case Kind::enumeration:
            {
                os << "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n"
                      "\t\tlv2:scalePoint ";

                // This walks the same whole values kindOf checked and labels each with the
                // parameter's text at that value; for 0..2 it writes three points joined by " , ".
                for (auto value = range.start; value <= range.end; value += 1.0f)
                    os << (value != range.start ? " , " : "") << "[ rdfs:label "
                       << quoted (parameter->getText (range.convertTo0to1 (value), 1024)) << " ; rdf:value "
                       << number (value) << " ]";

                os << " ;\n";
                break;
            }
        }
    }

    // This closes the last port block, whether that is the free-wheeling port or the last
    // parameter.
    os << "\t] .\n";
    return os;
}

juce::String Lv2TurtleWriter::ui (juce::AudioProcessor& processor)
{
    juce::String os;
    os << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
          "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
          "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
          "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
          "\n"
          "<" << uiUri << ">\n"
          "\tlv2:requiredFeature urid:map , ui:parent , ui:idleInterface , <http://lv2plug.in/ns/ext/instance-access> ;\n"
          "\tlv2:optionalFeature ui:resize , ui:touch , opts:options ;\n"
          "\tlv2:extensionData ui:idleInterface , ui:resize , opts:interface ;\n"
          "\topts:supportedOption ui:scaleFactor ;\n"
          "\tui:portNotification ";

    // Every parameter port's value reaches the UI.
    const auto& parameters = processor.getParameters();

    // One float-protocol notification per parameter, keyed by the parameter's ID as the port
    // symbol.
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto* parameter = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameters[i]);
        os << (i != 0 ? " , " : "") << "[\n"
              "\t\tui:plugin <" << pluginUri << "> ;\n"
              "\t\tlv2:symbol \"" << (parameter != nullptr ? parameter->getParameterID() : juce::String()) << "\" ;\n"
              "\t\tui:protocol ui:floatProtocol\n"
              "\t]";
    }

    // This ends the ui:portNotification list and the UI's description.
    os << " .\n";
    return os;
}

//==============================================================================
bool Lv2TurtleWriter::writeBundle (const char* libraryPath)
{
    // The runtime stays held until this function returns, so JUCE is initialised and the message
    // thread exists while the processor is made and destroyed.
    const juce::SharedResourcePointer<Lv2Runtime> runtime;
    const auto path = juce::String::fromUTF8 (libraryPath);
    // A relative path is taken from the current working directory.
    const auto library = juce::File::isAbsolutePath (path) ? juce::File (path)
                                                           : juce::File::getCurrentWorkingDirectory().getChildFile (path);

    auto processor = Lv2Plugin::createProcessor();
    const auto dspText = dsp (*processor);
    // The UI text is made in every build while the processor still exists, but it is written only
    // when the plug-in has its UI.
    [[maybe_unused]] const auto uiText = ui (*processor);

    {
        // Its timers run on the message thread.
        const juce::MessageManagerLock lock;
        // Both texts are already rendered here, so nothing below needs the processor.
        processor.reset();
    }

    // An empty text means dsp refused a parameter, and then no file is written at all.
    if (dspText.isEmpty())
    {
        std::cerr << "A parameter of the plug-in has no valid LV2 symbol\n";
        return false;
    }

    // The files go beside the library, in the same directory. Because of the short-circuit,
    // dsp.ttl is not written when manifest.ttl fails, and ui.ttl is written only when both
    // succeed.
    auto ok = writeFile (library.getSiblingFile ("manifest.ttl"), manifest (library.getFileName()))
           && writeFile (library.getSiblingFile ("dsp.ttl"), dspText);

   #if MORVANE_LV2_HAS_UI
    ok = ok && writeFile (library.getSiblingFile ("ui.ttl"), uiText);
   #endif

    return ok;
}
