/*
 * Turns an undo attachment into the word the log shows, testing null first and then its dynamic
 * type.
 */
#include "FakeTextControl.h"

#include "controls/core/AttachmentShouldRedoAttach.h"

std::string RecordingEvents::name(const UndoAttachmentRef& a) const
{
    if (!a)
        return "nil";
    if (dynamic_cast<AttachmentShouldRedoAttach*>(a.get()))
        return "marker";
    if (auto* element = dynamic_cast<NamedElement*>(a.get()))
        return element->name;
    return "?";
}
