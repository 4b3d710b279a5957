#pragma once

#include "prefs/core/SavedSession.h"

#include "platform/core/PrefValue.h"

#include <string>
#include <vector>

// The windows of other starts of the program (sharing the user's folders,
// each on a session bus of its own) that this one carries in what it
// writes: a later save never replaces what another start saved. They live
// in the settings store's kept values between writes, each under a title
// that no other window has, with their stacking order, front first.
namespace CarriedWindows {

inline const std::string kCarriedWindows = "CarriedWindows";
inline const std::string kCarriedOrder = "CarriedOrder";

struct Carried
{
    std::vector<SessionWindow> windows;
    std::vector<std::string> order;
};

// The windows carried, as the kept values hold them.
Carried CarriedIn(const PrefRef& windows, const PrefRef& order);
Carried CarriedIn(const PrefValue::Dictionary& kept);
void KeepCarried(PrefValue::Dictionary& kept, const Carried& carried);

// The windows to carry once another start has written the settings file
// (`theirs`) since this one read or wrote it (`base`): each of its windows
// with a text that this one does not write itself (`own`), and that either
// was not in the file before (the other start made or changed it) or is
// carried already. A window both had, and the other left as it was, is this
// one's to keep or close; one the other closed goes.
Carried TakeIn(const PrefValue::Dictionary& theirs, const PrefValue::Dictionary& base, const Carried& before,
               const std::vector<const SessionText*>& own);
// The carried windows whose text this start now writes itself go.
Carried StillCarried(const Carried& before, const std::vector<const SessionText*>& own);
// Gives every carried window a title that no window of this start's has,
// nor another carried one: the design title and a number, as the restore
// names its windows.
void Retitle(Carried& carried, const std::vector<std::string>& titlesTaken);

// The settings store's merge of a newer settings file (see
// CFPreferencesMBS::SetMerge), for the session's keys: this process's own
// session as it stands in the domain, with the windows it carries brought up
// to date by the newer file (TakeIn): those no longer carried go, those
// newly carried come after the others. A session write has brought them up
// to date already, and this changes nothing then.
void MergeSession(PrefValue::Dictionary& merged, const PrefValue::Dictionary& ours,
                  const PrefValue::Dictionary& base, const PrefValue::Dictionary& theirs, PrefValue::Dictionary& kept,
                  bool theirsFirst);

} // namespace CarriedWindows
