#pragma once

#include <gtest/gtest.h>

#include "editor/MrvLook.h"
#include "editor/ValueDisplayLabel.h"

#include <cmath>
#include <ostream>

namespace juce
{
/** Rectangles in test failures, readably. */
template <typename T>
void PrintTo (const Rectangle<T>& r, std::ostream* os)
{
    *os << r.toString();
}
} // namespace juce

namespace editortest
{
/** Makes the shared look JUCE's default for the test's lifetime, as the editor does, and JUCE's own afterwards. */
struct DefaultLook
{
    DefaultLook() { MrvLook::setDefaultLook (&look.get()); }
    ~DefaultLook() { MrvLook::setDefaultLook (nullptr); }

    juce::SharedResourcePointer<MrvLook> look;
};

inline juce::Image render (juce::Component& component, float scale = 1.0f)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

/** Writes image as a PNG into the gallery folder under the build folder, to be looked at, and reads it back. */
inline void writeToGallery (const juce::Image& image, const char* fileName)
{
    const juce::File file (juce::String (MORVANE_GALLERY_DIR) + "/" + fileName);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    file.deleteFile();

    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    const auto readBack = juce::ImageFileFormat::loadFrom (file);
    EXPECT_EQ (readBack.getBounds(), image.getBounds()) << fileName;
}

/** Compares the colour channels (and alpha) within a tolerance, for anti-aliased or blended pixels. */
inline ::testing::AssertionResult sameColour (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

    if (close (actual.getAlpha(), expected.getAlpha()) && close (actual.getRed(), expected.getRed())
        && close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel " << actual.toDisplayString (true) << ", expected "
                                         << expected.toDisplayString (true);
}

/** The pixel at a distance of radiusFraction * radius from centre, in the direction angle
    (radians clockwise from 12 o'clock, as JUCE's rotary sliders count). */
inline juce::Colour pixelAtPolar (const juce::Image& image, juce::Point<float> centre, float radius,
                                  float radiusFraction, float angle)
{
    const auto p = centre.getPointOnCircumference (radiusFraction * radius, angle);
    return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
}
} // namespace editortest

namespace editortest
{
/** A mouse event at position on component (left button unless mods say otherwise), as the component's own
    mouse callbacks receive it. */
inline juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position,
                                      juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
             now, position, now, 1, false };
}

/** A whole click with the left button in the middle of component. */
inline void click (juce::Component& component)
{
    const auto event = mouseEventOn (component, component.getLocalBounds().getCentre().toFloat());
    component.mouseDown (event);
    component.mouseUp (event);
}
} // namespace editortest

namespace editortest
{
/** Where MrvLook draws knob when it stands at bounds in a rendered image. */
inline MrvLook::KnobGeometry knobGeometry (juce::Slider& knob, juce::Rectangle<int> bounds)
{
    const auto rotary = knob.getRotaryParameters();
    return MrvLook::getKnobGeometry (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                     (float) knob.valueToProportionOfLength (knob.getValue()),
                                     rotary.startAngleRadians, rotary.endAngleRadians);
}

/** The colour of a knob's centre disc, beside its pointer. */
inline juce::Colour knobDiscColour (const juce::Image& image, const MrvLook::KnobGeometry& knob)
{
    return pixelAtPolar (image, knob.centre, knob.radius, 0.3f, knob.angle + juce::MathConstants<float>::pi);
}
} // namespace editortest

namespace editortest
{
/** The direct child of type T that matches, or null. */
template <typename T, typename Predicate>
T* findChild (juce::Component& parent, Predicate matches)
{
    for (auto* child : parent.getChildren())
        if (auto* c = dynamic_cast<T*> (child); c != nullptr && matches (*c))
            return c;

    return nullptr;
}

/** The knob of a parameter in a panel. */
inline juce::Slider& knobOf (juce::Component& panel, const juce::String& parameterID)
{
    auto* knob = dynamic_cast<juce::Slider*> (panel.findChildWithID (parameterID));
    jassert (knob != nullptr);
    return *knob;
}

/** The panel's value pop-up while it shows, or null. */
inline ValueDisplayLabel* shownPopup (juce::Component& panel)
{
    return findChild<ValueDisplayLabel> (panel, [] (auto& popup) { return popup.isVisible(); });
}
} // namespace editortest
