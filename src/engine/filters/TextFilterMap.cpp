// The filter registry: Globals::AddFilterToMap and Globals::InitTextFilterMap.

#include "errors/core/RuntimeException.h"
#include "engine/Globals.h"
#include "errors/core/Guarded.h"
#include "engine/TextFilterDictionary.h"
#include "engine/filters/CTFReplaceSpacesWithTabs.h"
#include "engine/filters/CTFReplaceTabsWithSpaces.h"
#include "engine/filters/CTFShiftTextLeft.h"
#include "engine/filters/CTFShiftTextRight.h"
#include "engine/filters/TFAddQuotingCharacters.h"
#include "engine/filters/TFCapitalizeSentences.h"
#include "engine/filters/TFCapitalizeWords.h"
#include "engine/filters/TFConvertLineBreaks.h"
#include "engine/filters/TFConvertSmartQuotes.h"
#include "engine/filters/TFConvertStraightQuotes.h"
#include "engine/filters/TFEncodingMac2Win.h"
#include "engine/filters/TFEncodingWin2Mac.h"
#include "engine/filters/TFFixParagraphs.h"
#include "engine/filters/TFFixSpaces.h"
#include "engine/filters/TFFromEllipsis.h"
#include "engine/filters/TFLowercase.h"
#include "engine/filters/TFMirror.h"
#include "engine/filters/TFrAndOMCasE.h"
#include "engine/filters/TFRemoveDuplicateLines.h"
#include "engine/filters/TFRemoveMultiReturns.h"
#include "engine/filters/TFRemoveQuotingCharacters.h"
#include "engine/filters/TFRemoveReturns.h"
#include "engine/filters/TFReverseChar.h"
#include "engine/filters/TFReverseEachWord.h"
#include "engine/filters/TFReverseWords.h"
#include "engine/filters/TFRot13.h"
#include "engine/filters/TFSortLines.h"
#include "engine/filters/TFStripNonAscii.h"
#include "engine/filters/TFToEllipsis.h"
#include "engine/filters/TFUppercase.h"
#include "engine/filters/TFupsideDown.h"

namespace Globals {

// Files the filter under its own getId(), so callers pass no key. Both checks come before any
// change: without a registry made by InitTextFilterMap, or with a null pointer, NilObjectException
// is thrown inside the Guarded block and nothing is registered.
void AddFilterToMap(std::shared_ptr<TextFilter> filter)
{
    Guarded("Globals.AddFilterToMap", [&] {
        if (!TextFilterMap) throw NilObjectException("The filter registry has not been made");
        if (!filter) throw NilObjectException("No filter to register");
        // Read into a local copy before the call below, because C++ leaves the order in which
        // arguments are evaluated open: getId() written beside std::move(filter) could run after
        // the pointer had been emptied.
        const std::string id = filter->getId();
        TextFilterMap->Value(id, std::move(filter));
    });
}

void InitTextFilterMap()
{
    Guarded("Globals.InitTextFilterMap", [] {
        // Has to come before the first AddFilterToMap, which throws while there is no registry. A
        // repeated call starts from a new, empty dictionary instead of adding to the old one, and
        // registers new filter objects.
        TextFilterMap = std::make_shared<TextFilterDictionary>();
        // The order of the filter lists: Fix, Transform, Change case, Convert,
        // Reverse, Fun.
        AddFilterToMap(std::make_shared<TFFixParagraphs>());
        AddFilterToMap(std::make_shared<TFFixSpaces>());
        AddFilterToMap(std::make_shared<CTFReplaceTabsWithSpaces>());
        AddFilterToMap(std::make_shared<CTFReplaceSpacesWithTabs>());
        AddFilterToMap(std::make_shared<TFRemoveQuotingCharacters>());
        AddFilterToMap(std::make_shared<TFAddQuotingCharacters>());
        AddFilterToMap(std::make_shared<TFRemoveReturns>());
        AddFilterToMap(std::make_shared<TFRemoveMultiReturns>());

        // The second group, Transform, begins here. Nothing but the order of the calls separates
        // the groups, so a new filter belongs inside its group's block, not at the end of the
        // function.
        AddFilterToMap(std::make_shared<TFConvertSmartQuotes>());
        AddFilterToMap(std::make_shared<TFConvertStraightQuotes>());
        AddFilterToMap(std::make_shared<CTFShiftTextRight>());
        AddFilterToMap(std::make_shared<CTFShiftTextLeft>());
        // One class registered as two filters, ascending for true and descending for false. The
        // registry goes by getId(), so the two objects depend on having different ids.
        AddFilterToMap(std::make_shared<TFSortLines>(true));
        AddFilterToMap(std::make_shared<TFSortLines>(false));
        AddFilterToMap(std::make_shared<TFRemoveDuplicateLines>());

        AddFilterToMap(std::make_shared<TFCapitalizeSentences>());
        AddFilterToMap(std::make_shared<TFCapitalizeWords>());
        AddFilterToMap(std::make_shared<TFUppercase>());
        AddFilterToMap(std::make_shared<TFLowercase>());
        // The constructor fills its table of letter cases at this point, once, and later runs only
        // look letters up in it.
        AddFilterToMap(std::make_shared<TFrAndOMCasE>());

        // Three objects of one class, told apart only by the constructor's argument; as with the
        // sort filters, each needs an id of its own.
        AddFilterToMap(std::make_shared<TFConvertLineBreaks>(0));
        AddFilterToMap(std::make_shared<TFConvertLineBreaks>(1));
        AddFilterToMap(std::make_shared<TFConvertLineBreaks>(2));
        AddFilterToMap(std::make_shared<TFRot13>());
        AddFilterToMap(std::make_shared<TFToEllipsis>());
        AddFilterToMap(std::make_shared<TFFromEllipsis>());
        AddFilterToMap(std::make_shared<TFEncodingMac2Win>());
        AddFilterToMap(std::make_shared<TFEncodingWin2Mac>());
        AddFilterToMap(std::make_shared<TFStripNonAscii>());

        AddFilterToMap(std::make_shared<TFReverseChar>());
        AddFilterToMap(std::make_shared<TFReverseEachWord>());
        AddFilterToMap(std::make_shared<TFReverseWords>());

        AddFilterToMap(std::make_shared<TFupsideDown>());
        AddFilterToMap(std::make_shared<TFMirror>());
    });
}

} // namespace Globals
