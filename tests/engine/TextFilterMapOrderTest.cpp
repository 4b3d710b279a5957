/*
 * Checks the shared filter map as a list and as a lookup table. Each test fills the map first, so
 * it can run alone. One compares the whole sequence of keys with the expected order and the id
 * each filter gives for itself; the other finds filters by ids in the wrong case and looks at
 * their names and help texts.
 */
#include "engine/Globals.h"
#include "engine/TextFilter.h"
#include "engine/TextFilterDictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// All 34 filters, in the order of the filter lists.
TEST(TextFilterMapOrder, AllIdsInOrder)
{
    Globals::InitTextFilterMap();
    // The comparison is exact, so adding, removing or moving a filter means changing this list
    // too. SpecialTFFixAll is not a key of the map, although sivlo_filter lists and accepts it.
    const std::vector<std::string> expected = {
        "TFFixParagraphs", "TFFixSpaces", "CTFReplaceTabsWithSpaces", "CTFReplaceSpacesWithTabs",
        "TFRemoveQuotingCharacters", "TFAddQuotingCharacters", "TFRemoveReturns", "TFRemoveMultiReturns",
        "TFConvertSmartQuotes", "TFConvertStraightQuotes", "CTFShiftTextRight", "CTFShiftTextLeft", "TFSortLinesAsc",
        "TFSortLinesDesc", "TFRemoveDuplicateLines", "TFCapitalizeSentences", "TFCapitalizeWords", "TFUppercase",
        "TFLowercase", "TFrAndOMCasE", "TFConvertLineBreaksCR", "TFConvertLineBreaksLF", "TFConvertLineBreaksCRLF",
        "TFRot13", "TFToEllipsis", "TFFromEllipsis", "TFEncodingMac2Win", "TFEncodingWin2Mac", "TFStripNonAscii",
        "TFReverseChar", "TFReverseEachWord", "TFReverseWords", "TFupsideDown", "TFMirror"};
    ASSERT_TRUE(Globals::TextFilterMap);
    EXPECT_EQ(Globals::TextFilterMap->Keys(), expected);
    // A filter stored under a key other than its own id would pass the order check but fail here.
    for (const std::string& id : expected)
        EXPECT_EQ(Globals::TextFilterMap->Value(id)->getId(), id);
}

TEST(TextFilterMapOrder, NamesHelpTextsAndCaselessLookup)
{
    Globals::InitTextFilterMap();
    struct Row
    {
        const char* lookup;
        const char* id;
        const char* name;
        bool hasHelp;
    };
    // A null name means that only a non-empty name is required; the two names given are themselves
    // written in turned or mirrored letters. hasHelp is checked both ways, so a help text added to
    // TFUppercase fails as well.
    const std::vector<Row> rows = {
        {"tfupsidedown", "TFupsideDown", "uʍop ǝpısdn", true},
        {"TFMIRROR", "TFMirror", "bɘɿoɿɿiM", true},
        {"tfrandomcase", "TFrAndOMCasE", nullptr, true},
        {"TFUPPERCASE", "TFUppercase", nullptr, false},
        {"tflowercase", "TFLowercase", nullptr, false},
        {"TFReverseChar", "TFReverseChar", nullptr, true},
        {"tfreverseeachword", "TFReverseEachWord", nullptr, true},
        {"TFREVERSEWORDS", "TFReverseWords", nullptr, true},
        {"tfcapitalizesentences", "TFCapitalizeSentences", nullptr, true},
        {"tfcapitalizewords", "TFCapitalizeWords", nullptr, true},
    };
    for (const Row& row : rows) {
        const auto filter = Globals::TextFilterMap->Lookup(row.lookup);
        ASSERT_TRUE(filter) << row.lookup;
        EXPECT_EQ(filter->getId(), row.id);
        EXPECT_FALSE(filter->getName().empty()) << row.id;
        if (row.name) {
            EXPECT_EQ(filter->getName(), row.name);
        }
        EXPECT_EQ(!filter->tooltipText.empty(), row.hasHelp) << row.id;
    }
}

} // namespace
