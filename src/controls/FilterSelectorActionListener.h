#pragma once

// What a list element does when it is pressed. The list calls Action on the
// mouse-down, before any change of look. True: the press is fully handled,
// the element keeps its look and never becomes pressed or selected. False:
// the list shows the element pressed, follows the mouse while the button is
// held, and marks it selected when the button is released over it.
class FilterSelectorActionListener
{
public:
    virtual ~FilterSelectorActionListener() = default;
    virtual bool Action() = 0;
};
