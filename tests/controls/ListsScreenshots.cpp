// Draws what the user sees of the filter list and the tab strip, offscreen,
// into PNG files:
//
//     lists_screenshots RESOURCES_DIR OUTPUT_DIR
//
// lists-filters-{enabled,hover,pressed,selected,disabled}.png: the document
// window's filter list with every filter of the registry in its section; lists-tabs.png: the
// tab strip with each tab chosen, pressed, and in an inactive window;
// lists-presets.png: the presets list with a few presets of each kind.

#include "controls/FilterSelector.h"
#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorSection.h"
#include "controls/TextActionListener.h"
#include "controls/VirtualTabs.h"
#include "engine/Globals.h"
#include "engine/TextFilter.h"
#include "engine/TextFilterDictionary.h"
#include "engine/filters/SpecialTFFixAll.h"
#include "FakeCleanerDocument.h"
#include "presets/CommandActionStorage.h"
#include "presets/PresetsFile.h"
#include "controls/PresetsManager.h"
#include "presets/ReplaceActionStorage.h"
#include "texts/Locales.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Getter = std::string (*)(std::string_view);

// The title stays a getter rather than a text, so it is looked up only when FilterListShot builds
// the section.
struct Section
{
    Getter title;
    std::vector<const char*> ids; // registry ids; "" stands for Fix all
};

// The document window's sections and filters, in list order.
std::vector<Section> DocumentSections()
{
    using namespace Locales;
    return {
        {kMainWDQuickCleanSECTION, {""}},
        {kMainWDFixSECTION,
         {"TFFixParagraphs", "TFFixSpaces", "CTFReplaceTabsWithSpaces", "CTFReplaceSpacesWithTabs",
          "TFRemoveQuotingCharacters", "TFAddQuotingCharacters", "TFRemoveReturns", "TFRemoveMultiReturns"}},
        {kMainWDTransformSECTION,
         {"TFConvertSmartQuotes", "TFConvertStraightQuotes", "CTFShiftTextRight", "CTFShiftTextLeft",
          "TFSortLinesAsc", "TFSortLinesDesc", "TFRemoveDuplicateLines"}},
        {kMainWDTextCaseSECTION,
         {"TFCapitalizeSentences", "TFCapitalizeWords", "TFUppercase", "TFLowercase", "TFrAndOMCasE"}},
        {kMainWDConvertSECTION,
         {"TFConvertLineBreaksCR", "TFConvertLineBreaksLF", "TFConvertLineBreaksCRLF", "TFRot13", "TFToEllipsis",
          "TFFromEllipsis", "TFEncodingMac2Win", "TFEncodingWin2Mac", "TFStripNonAscii"}},
        {kMainWDReverseSECTION, {"TFReverseChar", "TFReverseEachWord", "TFReverseWords"}},
        {kMainWDFunSECTION, {"TFupsideDown", "TFMirror"}},
    };
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// A list filled like the document window's, driven through its mouse handlers so that a picture
// shows a state the list reached by itself. Hover, press and selection stay from one call to the
// next, so main takes a fresh object where a picture must not inherit them.
class FilterListShot
{
public:
    FilterListShot()
    {
        // Built as the document window builds it: one listener per filter,
        // the shared filters from the registry, a Fix all of its own.
        if (!Globals::TextFilterMap)
            Globals::InitTextFilterMap();
        cleaner.text = "text";
        const auto sections = DocumentSections();
        // The last section is told that it is last: with the seven sections above, s = 6 gives 6 +
        // 1 == 7 and passes true.
        for (std::size_t s = 0; s < sections.size(); ++s) {
            auto section = std::make_shared<FilterSelectorSection>(Q(sections[s].title({})), s + 1 == sections.size());
            for (const char* id : sections[s].ids) {
                std::shared_ptr<TextFilter> filter;
                if (*id == '\0')
                    filter = std::make_shared<SpecialTFFixAll>();
                else
                    filter = Globals::TextFilterMap->Value(id);
                // Nothing else here puts elements into the section, so the rows that pointOn()
                // looks for come from this call. The listener is also kept in a member, which
                // holds it for as long as the list is used.
                listeners.push_back(TextActionListener::Create(filter, *section, &cleaner));
                ++count;
            }
            list.add(section);
        }
        list.resize(230, 200);
        list.show();
        list.updateList();
        // As tall as the whole content, so that one picture shows all.
        list.resize(230, list.contentHeight());
        // The resize changed the height the first update worked with, so the list is updated again
        // before a picture is taken or an element's position is read.
        list.updateList();
    }

    // Gives a point 14 pixels from the left edge, halfway down the element: a top of 40 and a
    // height of 16 give y = 48. The first match in list order wins. An unknown name ends the
    // program with status 1, so callers need not check the result.
    QPoint pointOn(const QString& name) const
    {
        for (const auto& section : list.getSections())
            for (const auto& element : section->getElements())
                if (element->getText() == name)
                    return QPoint(14, element->getLastY() + element->getHeight() / 2);
        std::fprintf(stderr, "no element %s\n", qPrintable(name));
        std::exit(1);
    }

    // Leaves the pointer on the element, so the next save() shows it hovered.
    void hover(const QString& name)
    {
        const QPoint p = pointOn(name);
        list.MouseMove(p.x(), p.y());
    }

    // A whole click, then the pointer leaves the list, so that the picture shows the selection
    // without a hover on top of it.
    void select(const QString& name)
    {
        const QPoint p = pointOn(name);
        list.MouseMove(p.x(), p.y());
        list.MouseDown(p.x(), p.y());
        list.MouseUp(p.x(), p.y());
        list.MouseExit();
    }

    // Reports a failed write and answers false instead of ending the program, so main can go on to
    // the next picture.
    bool save(const QDir& out, const char* file)
    {
        const QString path = out.filePath(QString::fromLatin1(file));
        if (!list.grab().save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
        return true;
    }

    // Declared before the listeners and the list, and so destroyed after them: the listeners were
    // given a pointer to it.
    FakeCleanerDocument cleaner;
    std::vector<std::shared_ptr<TextActionListener>> listeners;
    FilterSelector list;
    int count = 0;
};

// Stacks one row per variant: five rows of 28 pixels make a sheet of 260 by 140, with row i
// starting at 28 * i. The strip is made anew in the loop, so no press or value carries over to the
// next row.
QImage TabsShot(const QImage& pieces)
{
    // One name per line. The order fixes the numbers used in the variants: 0 is Actions, 1 is
    // Replace, 2 is Presets.
    const QString names = Q(Locales::kMainWDActionsTAB({})) + QLatin1Char('\n') +
                          Q(Locales::kMainWDReplaceTAB({})) + QLatin1Char('\n') + Q(Locales::kMainWDPresetsTAB({}));
    struct Variant
    {
        int value;
        bool enabled;
        int pressed; // -1: none
    };
    // The first three choose the tabs in turn, the fourth holds tab 1 down while tab 0 is chosen,
    // and the last has tab 1 chosen in a strip that is not enabled.
    const Variant variants[] = {{0, true, -1}, {1, true, -1}, {2, true, -1}, {0, true, 1}, {1, false, -1}};
    const int width = 260;
    const int height = 28;
    QImage sheet(width, height * int(std::size(variants)), QImage::Format_RGB32);
    QPainter painter(&sheet);
    int top = 0;
    for (const Variant& variant : variants) {
        VirtualTabs tabs;
        tabs.TabNames = names;
        tabs.pieces = pieces;
        tabs.backgroundColor = QColor(0xF2, 0xF2, 0xF2);
        tabs.resize(width, height);
        tabs.show();
        tabs.setValue(variant.value);
        tabs.Enable(variant.enabled);
        if (variant.pressed >= 0) {
            (void)tabs.grab(); // lays the strip out
            // Five pixels left of a tab's right edge lies inside that tab: an edge at 160 gives
            // 155, counted from the left of the strip. There is no MouseUp, so the grab below
            // catches the tab still pressed.
            const int s = tabs.tabRightEdges()[std::size_t(variant.pressed)] - 5;
            tabs.MouseDown(tabs.stripLeft() + s, tabs.stripTop() + 5);
        }
        painter.drawPixmap(0, top, tabs.grab());
        top += height;
    }
    return sheet;
}

// The presets files live in a temporary folder that is removed on return, so only the picture is
// left behind.
bool PresetsShot(const QDir& out)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return false;
    const std::filesystem::path base(folder.path().toStdString());
    PresetsFile commands(base / "Commands Presets", std::make_unique<CommandActionStorage>());
    PresetsFile replace(base / "Replace Presets", std::make_unique<ReplaceActionStorage>());
    for (const char* name : {"Clean up mail", "Tidy code comments", "Shout"})
        commands.createNewPreset(name);
    for (const char* name : {"Dashes to en dashes", "Straighten apostrophes"})
        replace.createNewPreset(name);
    FilterSelector list;
    list.resize(230, 260);
    list.show();
    FakeCleanerDocument cleaner;
    // Declared after the list and the document it points to, so it is destroyed before them.
    PresetsManager manager;
    manager.filterSel = &list;
    manager.cleaner = &cleaner;
    // The presets exist by now, so the first build already shows them. The replace file is the
    // first argument, yet the command presets come in section 0, where the loop below looks.
    manager.Open(replace, commands);
    // The pointer over a preset.
    for (const auto& element : list.getSections()[0]->getElements())
        if (element->getText() == QStringLiteral("Tidy code comments"))
            list.MouseMove(14, element->getLastY() + element->getHeight() / 2);
    return list.grab().save(out.filePath(QStringLiteral("lists-presets.png")), "PNG");
}

} // namespace

// Returns 0 when the pictures were written, 1 when something failed and 2 for a wrong number of
// arguments. An unreadable tab picture or an unknown element name ends the run at once.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // QApplication has already taken its own options, such as -platform, out of argc and argv, so
    // only the two folders should be left.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s RESOURCES_DIR OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const QDir resources(QString::fromLocal8Bit(argv[1]));
    const QDir out(QString::fromLocal8Bit(argv[2]));
    bool ok = true;

    {
        FilterListShot shot;
        std::fprintf(stdout, "%d filters\n", shot.count);
        // With &= the save on the right runs even when ok is already false, so one failure does
        // not keep the later pictures from being drawn.
        ok &= shot.save(out, "lists-filters-enabled.png");
        shot.hover(Q(Locales::kMainWDFixSpacesTEXT({})));
        ok &= shot.save(out, "lists-filters-hover.png");
    }
    {
        FilterListShot shot;
        const QPoint p = shot.pointOn(Q(Locales::kMainWDRemoveDuplicateLinesTEXT({})));
        shot.list.MouseMove(p.x(), p.y());
        // The button goes down and is not released before the picture is taken.
        shot.list.MouseDown(p.x(), p.y());
        ok &= shot.save(out, "lists-filters-pressed.png");
    }
    {
        FilterListShot shot;
        shot.select(Q(Locales::kMainWDFixParagraphsTEXT({})));
        shot.select(Q(Locales::kMainWDCapitalizeSentencesTEXT({})));
        shot.select(Q(Locales::kMainWDRot13TEXT({})));
        // A selected element under the mouse: selected colour, underlined.
        shot.hover(Q(Locales::kMainWDCapitalizeSentencesTEXT({})));
        ok &= shot.save(out, "lists-filters-selected.png");
        // The pointer leaves first, so that the hover of the previous picture does not show in the
        // disabled one.
        shot.list.MouseExit();
        shot.list.setEnabled(false);
        shot.list.updateList();
        ok &= shot.save(out, "lists-filters-disabled.png");
    }
    {
        QImage pieces(resources.filePath(QStringLiteral("tabs.png")));
        if (pieces.isNull()) {
            std::fprintf(stderr, "cannot read the tab picture in %s\n", argv[1]);
            return 1;
        }
        const QString path = out.filePath(QStringLiteral("lists-tabs.png"));
        ok &= TabsShot(pieces).save(path, "PNG");
    }
    ok &= PresetsShot(out);
    return ok ? 0 : 1;
}
