#pragma once

#include "controls/core/UndoItem.h"

// The mark of a paste's record. Undoing a paste re-marks the filters applied
// before it; redoing it clears the marks again.
class AttachmentShouldRedoAttach : public UndoAttachment
{
};
