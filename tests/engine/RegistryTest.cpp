// The filter base classes, the registry and the count read from the
// preferences domain.

#include "engine/ConfigurableTextFilter.h"
#include "engine/filters/SpecialTFFixAll.h"
#include "errors/core/ErrorException.h"
#include "texts/Locales.h"

#include "EngineTestSupport.h"

#include <vector>

namespace {

// Every id of the registry in list order: all 34 filters, none missing.
const std::vector<std::string> kAllIds = {
    "TFFixParagraphs",       "TFFixSpaces",           "CTFReplaceTabsWithSpaces", "CTFReplaceSpacesWithTabs",
    "TFRemoveQuotingCharacters", "TFAddQuotingCharacters", "TFRemoveReturns",     "TFRemoveMultiReturns",
    "TFConvertSmartQuotes",  "TFConvertStraightQuotes", "CTFShiftTextRight",      "CTFShiftTextLeft",
    "TFSortLinesAsc",        "TFSortLinesDesc",       "TFRemoveDuplicateLines",  "TFCapitalizeSentences",
    "TFCapitalizeWords",     "TFUppercase",           "TFLowercase",              "TFrAndOMCasE",
    "TFConvertLineBreaksCR", "TFConvertLineBreaksLF", "TFConvertLineBreaksCRLF",  "TFRot13",
    "TFToEllipsis",          "TFFromEllipsis",        "TFEncodingMac2Win",        "TFEncodingWin2Mac",
    "TFStripNonAscii",       "TFReverseChar",         "TFReverseEachWord",        "TFReverseWords",
    "TFupsideDown",          "TFMirror"};

class Registry : public EngineTest
{
};

TEST_F(Registry, HoldsEveryFilterInListOrder)
{
    // The size check is fatal, so a list here that lost an id stops the test before the
    // comparison. Comparing the key lists then checks order as well as membership.
    ASSERT_EQ(kAllIds.size(), 34u);
    EXPECT_EQ(Globals::TextFilterMap->Keys(), kAllIds);
    for (const auto& id : kAllIds)
        EXPECT_TRUE(Globals::TextFilterMap->HasKey(id)) << id;
    // A filter is added without a separate key, so the key of each entry has to agree with the id
    // the filter itself carries.
    for (const auto& [id, filter] : Globals::TextFilterMap->Entries())
        EXPECT_EQ(filter->getId(), id);
}

TEST_F(Registry, LookupIgnoresCase)
{
    // Compares the returned pointers: both spellings must lead to the same filter object, not
    // merely to equal ones.
    EXPECT_EQ(Globals::TextFilterMap->Value("tffixspaces"), Globals::TextFilterMap->Value("TFFixSpaces"));
    EXPECT_EQ(Globals::TextFilterMap->Value("TFSORTLINESDESC")->getId(), "TFSortLinesDesc");
    EXPECT_EQ(Globals::TextFilterMap->Lookup("tfrot13")->getId(), "TFRot13");
}

TEST_F(Registry, UnknownIdIsADictionaryKeyError)
{
    // The two ways of asking differ on an unknown id: Value throws, while Lookup returns null and
    // leaves the check to the caller.
    EXPECT_THROW(Globals::TextFilterMap->Value("TFNoSuchFilter"), KeyNotFoundException);
    EXPECT_EQ(Globals::TextFilterMap->Lookup("TFNoSuchFilter"), nullptr);
    EXPECT_THROW(Globals::TextFilterMap->Value("SpecialTFFixAll"), KeyNotFoundException);
    EXPECT_FALSE(Globals::TextFilterMap->HasKey(""));
}

TEST_F(Registry, FixAllIsNotRegisteredAndHasNoId)
{
    SpecialTFFixAll fixAll;
    EXPECT_EQ(fixAll.getId(), "");
    EXPECT_EQ(fixAll.getName(), Locales::kMainWDFixAllTEXT());
    EXPECT_EQ(fixAll.tooltipText, "");
    // Looks at the class of each entry rather than its key, so the filter would be found under
    // whatever id it had been added.
    for (const auto& [id, filter] : Globals::TextFilterMap->Entries())
        EXPECT_EQ(dynamic_cast<SpecialTFFixAll*>(filter.get()), nullptr) << id;
}

TEST_F(Registry, ParameterisedFiltersTakeTheirRowsId)
{
    EXPECT_EQ(Filter("TFSortLinesAsc").getName(), Locales::kMainWDSortLinesAscendingTEXT());
    EXPECT_EQ(Filter("TFSortLinesDesc").getName(), Locales::kMainWDSortLinesDescendingTEXT());
    EXPECT_EQ(Filter("TFSortLinesDesc").tooltipText, Locales::kMainWDSortLinesDescendingEXPLANATION());
    EXPECT_EQ(Filter("TFConvertLineBreaksCR").getName(), Locales::kMainWDLineBreaksMacTEXT());
    EXPECT_EQ(Filter("TFConvertLineBreaksLF").getName(), Locales::kMainWDLineBreaksUnixTEXT());
    EXPECT_EQ(Filter("TFConvertLineBreaksCRLF").getName(), Locales::kMainWDLineBreaksWinTEXT());
    EXPECT_EQ(Filter("TFConvertLineBreaksCRLF").tooltipText, Locales::kMainWDLineBreaksWinEXPLANATION());
}

TEST_F(Registry, NamesAndHelpTextsComeFromTheTexts)
{
    EXPECT_EQ(Filter("TFFixSpaces").getName(), "Fix spaces");
    EXPECT_EQ(Filter("TFFixSpaces").tooltipText, Locales::kMainWDFixSpacesEXPLANATION());
    EXPECT_EQ(Filter("CTFShiftTextRight").getName(), "Increase Indent");
    EXPECT_EQ(Filter("TFRemoveMultiReturns").getName(), "Remove double returns");
    for (const auto& [id, filter] : Globals::TextFilterMap->Entries()) {
        EXPECT_FALSE(filter->getName().empty()) << id;
        // Upper and lower case are the two registered filters without a help text.
        const bool helpless = id == "TFUppercase" || id == "TFLowercase";
        // Comparing the two flags checks both directions: the two ids must have no help text, and
        // every other filter must have one.
        EXPECT_EQ(filter->tooltipText.empty(), helpless) << id;
    }
}

TEST_F(Registry, AddingUnderAnExistingIdReplacesInPlace)
{
    // Taken before the replacement, so that the spelling and the position of the old key can be
    // compared afterwards.
    const auto before = Globals::TextFilterMap->Keys();
    // A filter of another class registered under an id that differs in case.
    class Renamed : public TextFilter
    {
    public:
        // The id has to be set by the filter itself, because AddFilterToMap receives nothing else
        // to take the key from.
        Renamed() : TextFilter("Renamed") { uniqId = "tfrot13"; }
    };
    Globals::AddFilterToMap(std::make_shared<Renamed>());
    EXPECT_EQ(Globals::TextFilterMap->Count(), before.size());
    EXPECT_EQ(Globals::TextFilterMap->Keys(), before);
    // The replacement has no algorithm of its own, so the empty result shows that the new filter
    // now answers under the old key.
    EXPECT_EQ(Filter("TFRot13").transform("abc"), "");
}

TEST_F(Registry, InitMakesANewRegistry)
{
    // Holding the old registry keeps it alive while the new one is made. Otherwise the new one
    // could land at the same address and the pointer comparison would mean nothing.
    const auto old = Globals::TextFilterMap;
    Globals::InitTextFilterMap();
    EXPECT_NE(Globals::TextFilterMap, old);
    EXPECT_EQ(Globals::TextFilterMap->Keys(), old->Keys());
}

TEST_F(Registry, AddingWithoutARegistryOrFilterFails)
{
    // The null filter is tried while the registry still exists, and the valid filter only after
    // the reset, so each call can fail for one reason only.
    EXPECT_THROW(Globals::AddFilterToMap(nullptr), ErrorException);
    Globals::TextFilterMap.reset();
    EXPECT_THROW(Globals::AddFilterToMap(std::make_shared<SpecialTFFixAll>()), ErrorException);
}

TEST_F(Registry, AFilterWithoutAnAlgorithmReturnsTheEmptyText)
{
    class Bare : public TextFilter
    {
    public:
        Bare() : TextFilter("Bare") {}
    };
    class BareConfigurable : public ConfigurableTextFilter
    {
    public:
        // The key has no stored count, which must not turn the missing algorithm into an error.
        BareConfigurable() : ConfigurableTextFilter("BareConfigurable") { preferencesKey = "NoSuchKey"; }
    };
    EXPECT_EQ(Bare().transform("text"), "");
    EXPECT_EQ(BareConfigurable().transform("text"), "");
}

// The count of the configurable filters, read from the preferences domain at
// every run.

TEST_F(Registry, CountIsReadAtEveryRun)
{
    // The same registered filter runs with 8 and then 2, so a count remembered from the first run
    // would show. The tab filter reads a key of its own.
    SetCount("MainWDShiftSpaces", 8);
    EXPECT_EQ(Run("CTFShiftTextRight", "x"), "        x");
    SetCount("MainWDShiftSpaces", 2);
    EXPECT_EQ(Run("CTFShiftTextRight", "x"), "  x");
    SetCount("MainWDReplaceTabSpaces", 3);
    EXPECT_EQ(Run("CTFReplaceTabsWithSpaces", "a\tb"), "a   b");
}

TEST_F(Registry, CountFallsBackToFourWhenMissingOrNotANumber)
{
    struct Row
    {
        const char* name;
        PrefRef value;
        std::string expected;
    };
    // Only a number counts: the string "8" is not parsed and true is not taken as 1, so both give
    // the fallback of four spaces. A real is accepted, and 2.0 gives two. Zero and negative values
    // are numbers too, so they add nothing instead of falling back to four.
    const std::vector<Row> rows = {
        {"missing", nullptr, "    x"},
        {"string", PrefValue::MakeString("8"), "    x"},
        {"boolean", PrefValue::MakeBoolean(true), "    x"},
        {"array", PrefValue::MakeArray({}), "    x"},
        {"real", PrefValue::MakeReal(2.0), "  x"},
        {"zero", PrefValue::MakeInteger(0), "x"},
        {"negative", PrefValue::MakeInteger(-3), "x"},
    };
    for (const auto& r : rows) {
        SetPref("MainWDShiftSpaces", r.value);
        ExpectSameText(r.name, Run("CTFShiftTextRight", "x"), r.expected);
    }
}

TEST_F(Registry, HugeCountIsCapped)
{
    // This count does not fit 32 bits. Cut down to a signed 32-bit value it would be -1454759936,
    // and the text would come back without any indent, so the cap has to be applied to the full
    // value.
    SetCount("MainWDShiftSpaces", 2'000'000'000'000LL);
    const std::string shifted = Run("CTFShiftTextRight", "x");
    EXPECT_EQ(shifted, std::string(ConfigurableTextFilter::kMaxCount, ' ') + "x");
    SetCount("MainWDReplaceTabSpaces", 1'000'000);
    EXPECT_EQ(Run("CTFReplaceTabsWithSpaces", "\t").size(), 100u);
    // Pins the cap itself, since the line above and the "capped_count" row of the left shift are
    // written for 100.
    EXPECT_EQ(ConfigurableTextFilter::kMaxCount, 100);
}

TEST_F(Registry, ResultsBeyondTheSizeLimitFailAsOutOfMemory)
{
    class Blow : public TextFilter
    {
    public:
        Blow() : TextFilter("Blow") {}

    protected:
        std::string Transformation(std::string_view) override
        {
            // Asks for one byte more than the limit without building such a text, so the test
            // stays cheap. The call must throw, and the return below is not reached.
            CheckResultSize(kMaxResultBytes + 1);
            return "never";
        }
    };
    try {
        Blow().transform("x");
        ADD_FAILURE() << "no error";
    } catch (const ErrorException& e) {
        EXPECT_EQ(e.Message(), "Out of memory");
        // The history runs from the inside out: first the step that failed, under the name of its
        // filter, then the base method that called it, each closed by a carriage return.
        EXPECT_EQ(e.History(), "Error occurred on: Blow.Transformation\rTextFilter.transform\r");
    }
}

TEST_F(Registry, FailuresNameTheFilterInTheHistory)
{
    // The key stays but its filter is now null. The fix-all filter then fails in its own step, so
    // the history names it and no inner filter.
    Globals::TextFilterMap->Value("TFFixParagraphs", nullptr);
    SpecialTFFixAll fixAll;
    try {
        fixAll.transform("text");
        ADD_FAILURE() << "no error";
    } catch (const ErrorException& e) {
        EXPECT_EQ(e.History(), "Error occurred on: SpecialTFFixAll.Transformation\rTextFilter.transform\r");
    }
}

} // namespace
