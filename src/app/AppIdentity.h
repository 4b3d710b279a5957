#pragma once

// Names the running application (name, display name, version, maker) so that
// Qt, the window titles and the error report all read the same values.
void SetUpApplicationIdentity();
