#pragma once

#include <QPageLayout>

#include <optional>
#include <string>

class QPrinter;

// The page set-up that File > Page Setup confirmed last, kept for the run as
// one settings string (Globals::PageSetupSettings): the paper, its
// orientation and the margins, as
//   "paper=A4;width=595.276;height=841.89;orientation=portrait;margins=72,72,72,72"
// (sizes and margins in points; "paper" is the paper's name, for reading).
class PageSetup
{
public:
    static std::string Settings(const QPageLayout& layout);
    // The layout that `settings` describes; none for a string that is not
    // a whole page set-up (a damaged or foreign one).
    static std::optional<QPageLayout> Layout(const std::string& settings);
    // Gives `printer` the layout of `settings`. False, with the printer
    // unchanged, when the string holds none or the printer refuses it.
    static bool Load(const std::string& settings, QPrinter& printer);
};
