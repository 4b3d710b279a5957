#pragma once

// Names the running application (name, version, maker, and its launcher entry
// for the desktop) so that Qt, the window titles and the error report all
// read the same values.
void SetUpApplicationIdentity();
