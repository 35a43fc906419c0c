/*
 * A hint panel driven by the editor's tick. Mouse events from root and everything inside it only
 * record the hovered control and whether a button is down, and update decides on each tick whether
 * to show, refresh or hide the panel. The text comes from the nearest control below root that has
 * help text or a tooltip, plus the current value of the parameter named by its
 * tooltipValueProperty. show lays that text out, sizes the panel to fit, and places it below or
 * above the control within the parent, away from any visible ValueDisplayLabel.
 */
#include "editor/EditorTooltip.h"

#include "editor/UITools.h"
#include "editor/ValueDisplayLabel.h"

EditorTooltip::EditorTooltip (const juce::AudioProcessorValueTreeState& s)
    : state (s)
{
    // Clicks pass through to the controls beneath, and the panel never takes focus.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setAlwaysOnTop (true);
    setVisible (false);
}

EditorTooltip::~EditorTooltip()
{
    // root is a SafePointer, so a root that was already deleted reads as null and is skipped.
    if (root != nullptr)
        root->removeMouseListener (this);
}

void EditorTooltip::followMouseOver (juce::Component& newRoot)
{
    root = &newRoot;
    // The true argument also delivers the events of every nested child, which is how hover learns
    // each control.
    newRoot.addMouseListener (this, true);
}

juce::String EditorTooltip::getTextFor (juce::Component& control) const
{
    // The walk stops before root, so root's own text is never used.
    for (auto* c = &control; c != nullptr && c != root.getComponent(); c = c->getParentComponent())
    {
        // Help text is preferred, and the tooltip is used only when there is none.
        auto own = c->getHelpText();

        if (auto* client = dynamic_cast<juce::TooltipClient*> (c); client != nullptr && own.isEmpty())
            own = client->getTooltip();

        if (own.isEmpty())
            continue;

        // The property holds a parameter ID; an unknown ID leaves the text without a value line.
        if (const auto id = c->getProperties()[mrv::UITools::tooltipValueProperty].toString(); id.isNotEmpty())
            if (auto* parameter = state.getParameter (id))
                own << "\n" << parameter->getCurrentValueAsText();

        return own;
    }

    return {};
}

juce::Rectangle<int> EditorTooltip::getPlacement (juce::Rectangle<int> control, juce::Point<int> size,
                                                  juce::Rectangle<int> area, juce::Rectangle<int> avoid)
{
    constexpr int gap = 4;
    // Centred on the control, then clamped into the area: with the area spanning x 0 to 400, a
    // width of 100 and a centre at 380, x is 300. A panel wider than the area starts at the area's
    // left.
    const auto x = juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - size.x), control.getCentreX() - size.x / 2);
    const juce::Rectangle<int> below (x, control.getBottom() + gap, size.x, size.y);
    const juce::Rectangle<int> above (x, control.getY() - gap - size.y, size.x, size.y);

    const auto fits = [&] (juce::Rectangle<int> r) { return area.contains (r) && ! r.intersects (avoid); };

    if (fits (below))
        return below;

    if (fits (above))
        return above;

    // Neither is clear: the side with more room, kept off avoid where it can be.
    const auto roomBelow = area.getBottom() - control.getBottom(), roomAbove = control.getY() - area.getY();
    // A tie goes below.
    auto chosen = roomBelow >= roomAbove ? below : above;

    if (chosen.intersects (avoid))
        chosen = chosen == below ? above : below;

    // constrainedWithin moves the rectangle back inside the area wherever it fits.
    return chosen.constrainedWithin (area);
}

juce::TextLayout EditorTooltip::layOut (const juce::String& t) const
{
    // The first line names the control; what follows is dimmed a little.
    juce::AttributedString attributed;
    attributed.setWordWrap (juce::AttributedString::byWord);
    const juce::Font font (fontHeight);
    attributed.append (t.upToFirstOccurrenceOf ("\n", false, false), font, palette->textColour);

    if (t.containsChar ('\n'))
        attributed.append ("\n" + t.fromFirstOccurrenceOf ("\n", false, false), font, palette->textColour.withMultipliedBrightness (0.8f));

    juce::TextLayout layout;
    // The wrap width leaves padding on both sides: 230 − 12 = 218.
    layout.createLayout (attributed, (float) (maximumWidth - 2 * padding));
    return layout;
}

void EditorTooltip::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (palette->backgroundColour);
    g.fillRoundedRectangle (bounds, 4.0f);
    // The outline uses the ComboBox outline colour from the look-and-feel.
    g.setColour (findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);

    layOut (text).draw (g, bounds.reduced ((float) padding));
}

juce::Rectangle<int> EditorTooltip::getShownPopups() const
{
    juce::Rectangle<int> shown;
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return shown;

    // A std::function lets the lambda call itself. An invisible child is skipped together with
    // everything inside it.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible())
                continue;

            if (dynamic_cast<ValueDisplayLabel*> (child) != nullptr)
            {
                // Converted to the parent's coordinates and joined into one union, which stays
                // empty when no pop-up is shown.
                const auto r = parent->getLocalArea (child, child->getLocalBounds());
                shown = shown.isEmpty() ? r : shown.getUnion (r);
            }

            collect (*child);
        }
    };

    collect (*parent);
    return shown;
}

void EditorTooltip::show (juce::Component& control, const juce::String& newText)
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    // Layout and placement are redone only for new text, another control or a hidden panel; a
    // shown tooltip whose value is unchanged keeps its bounds.
    if (newText != text || shownFor != &control || ! isVisible())
    {
        text = newText;
        shownFor = &control;

        const auto layout = layOut (text);
        // Layout size rounded up, plus padding: a 150.2×30.5 layout gives 163×43.
        const juce::Point<int> size ((int) std::ceil (layout.getWidth()) + 2 * padding, (int) std::ceil (layout.getHeight()) + 2 * padding);
        // The area is the parent's bounds inset by 2 on every side.
        setBounds (getPlacement (parent->getLocalArea (&control, control.getLocalBounds()), size,
                                 parent->getLocalBounds().reduced (2), getShownPopups()));
        repaint();
    }

    if (! isVisible())
    {
        setVisible (true);
        // Raised above its siblings without taking focus.
        toFront (false);
    }
}

void EditorTooltip::hide()
{
    if (isVisible())
        setVisible (false);

    shownFor = nullptr;
}

bool EditorTooltip::isShownInRoot (const juce::Component& control) const
{
    // Reaching null before root means the control is not inside root; any invisible link hides it
    // too.
    for (auto* c = &control; c != root.getComponent(); c = c->getParentComponent())
        if (c == nullptr || ! c->isVisible())
            return false;

    return true;
}

void EditorTooltip::update()
{
    if (hovered == nullptr || buttonDown || ! isShownInRoot (*hovered))
    {
        hide();
        return;
    }

    // Once shown it follows the value at every tick; another control's shows at once.
    if (! isVisible() && ++ticksAtRest < restTicks)
        return;

    // While hidden, ticksAtRest counts up from 0, and the first tick on which it reaches restTicks
    // gets here: 13 ticks return early and the 14th shows the tooltip.
    const auto newText = getTextFor (*hovered);

    // A control with no text hides any tooltip still shown.
    if (newText.isEmpty())
        hide();
    else
        show (*hovered, newText);
}

void EditorTooltip::hover (juce::Component* control)
{
    // Moves within the same control keep the rest count running.
    if (control == hovered.getComponent())
        return;

    // A tooltip already showing sets the count to restTicks, so the next control's text appears at
    // once; otherwise the full rest starts over.
    hovered = control;

    // Moving on from a shown tooltip shows the next control's at the next tick.
    ticksAtRest = isVisible() ? restTicks : 0;
}

void EditorTooltip::mouseEnter (const juce::MouseEvent& e) { hover (e.eventComponent); }
void EditorTooltip::mouseMove (const juce::MouseEvent& e)  { hover (e.eventComponent); }

void EditorTooltip::mouseExit (const juce::MouseEvent& e)
{
    // An exit from another component, such as a parent when the pointer enters its child, leaves
    // hovered alone.
    if (e.eventComponent == hovered.getComponent())
        hovered = nullptr;
}

void EditorTooltip::mouseDown (const juce::MouseEvent&)
{
    buttonDown = true;
    hide();
}

void EditorTooltip::mouseUp (const juce::MouseEvent&)
{
    buttonDown = false;
    // The count restarts, so after a release the pointer must rest again before anything shows.
    ticksAtRest = 0;
}
