// The document window's side panel: the filter and preset lists, the tabs
// and their pages, and the bar between the text and the panel.

#include "document/MainWindow.h"

#include "controls/FilterSelector.h"
#include "controls/UndoableTextArea.h"
#include "controls/VirtualTabs.h"
#include "document/Caption.h"
#include "engine/Globals.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "platform/Resources.h"
#include "platform/WindowControls.h"
#include "splitter/SmartSplitter.h"
#include "texts/Locales.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>

// ---- The filter and preset lists --------------------------------------------

void MainWindow::CommandsFilterSelector_Open()
{
    GuardedHandler("MainWindow.CommandsFilterSelector.Open", [this] { FitListToPages(commandsList_, commandsScroll_); });
}

void MainWindow::PresetsFilterSelector_Open()
{
    GuardedHandler("MainWindow.PresetsFilterSelector.Open", [this] { FitListToPages(presetsList_, presetsScroll_); });
}

void MainWindow::FitListToPages(FilterSelector* list, QScrollBar* scroll)
{
    // A list is as tall as the side panel's pages, and scrolls by its bar.
    QRect r = controls_->Bounds(list);
    r.setHeight(controls_->Bounds(pages_).height());
    controls_->SetBounds(list, r);
    list->theScroll(scroll);
}

void MainWindow::CommandsSCROLL_ValueChanged()
{
    GuardedHandler("MainWindow.CommandsSCROLL.ValueChanged", [this] { commandsList_->scrolled(); });
}

void MainWindow::PresetsSCROLL_ValueChanged()
{
    GuardedHandler("MainWindow.PresetsSCROLL.ValueChanged", [this] { presetsList_->scrolled(); });
}

// ---- Tabs and pages ---------------------------------------------------------

void MainWindow::OptionsTAB_Open()
{
    GuardedHandler("MainWindow.OptionsTAB.Open", [this] {
        tabs_->TabNames = Caption(Locales::kMainWDActionsTAB()) + Utf8ToQString(Globals::cr) +
                          Caption(Locales::kMainWDReplaceTAB()) + Utf8ToQString(Globals::cr) +
                          Caption(Locales::kMainWDPresetsTAB());
        if (const QPixmap* picture = Resources::tabs())
            tabs_->pieces = picture->toImage();
        tabs_->backgroundColor = kWindowGrey;
    });
}

void MainWindow::OptionsTAB_Change()
{
    GuardedHandler("MainWindow.OptionsTAB.Change", [this] {
        // A page that goes while one of its fields has the focus would hand
        // it to whatever control comes next, a hidden one among them: the
        // keys go to the text instead.
        const QWidget* shown = pages_->currentWidget();
        const QWidget* focus = QApplication::focusWidget();
        if (tabs_->Value() != pages_->currentIndex() && shown && focus && shown->isAncestorOf(focus))
            mainField_->setFocus(Qt::OtherFocusReason);
        pages_->setCurrentIndex(tabs_->Value());
    });
}

void MainWindow::FakeTabPANEL_Change()
{
    GuardedHandler("MainWindow.FakeTabPANEL.Change", [this] {
        switch (pages_->currentIndex()) {
        case 0:
            splitter_->behave();
            if (commandsScroll_->maximum() != 0)
                commandsScroll_->show();
            presetsScroll_->hide();
            break;
        case 1:
            commandsScroll_->hide();
            presetsScroll_->hide();
            break;
        case 2:
            splitter_->behave();
            commandsScroll_->hide();
            if (presetsScroll_->maximum() != 0)
                presetsScroll_->show();
            break;
        default:
            break;
        }
    });
}

// ---- The splitter -----------------------------------------------------------

void MainWindow::theSplitter_Open()
{
    GuardedHandler("MainWindow.theSplitter.Open", [this] {
        splitter_->setHandleType(2);
        splitter_->doNotAttachEmbeddedControls = true;
        splitter_->attach(mainField_);
        splitter_->attach(rightPanel_);
        splitter_->attach(tabs_);
        for (QWidget* control : {static_cast<QWidget*>(pages_), static_cast<QWidget*>(commandsList_),
                                 static_cast<QWidget*>(presetsList_)}) {
            splitter_->attach(control);
            splitter_->setAttachedControlShouldResize(control, true);
            splitter_->setAttachedControlShouldMove(control, true);
        }
        for (int i = 0; i < 3; ++i) {
            if (QWidget* group = quickReplace_->ChangeGROUP(i))
                splitter_->attach(group);
        }
    });
}

void MainWindow::theSplitter_Paint(QPainter& g)
{
    GuardedHandler("MainWindow.theSplitter.Paint", [&] {
        g.setPen(kWindowGrey);
        g.drawLine(1, 0, 1, splitter_->height());
    });
}

void MainWindow::theSplitter_Moved(int distance)
{
    (void)distance;
    GuardedHandler("MainWindow.theSplitter.Moved", [&] {
        // The bar has resized the shown list already, and a list lays its
        // picture out for its new width itself: the list is fitted to the
        // width it has. Taking the move off the picture's width once more
        // would count it twice and leave names cut at the wrong edge.
        switch (pages_->currentIndex()) {
        case 0:
            FitListToItsWidth(commandsList_);
            break;
        case 1:
            for (int i = 0; i < 3; ++i)
                quickReplace_->resizeChangeGroup(i);
            break;
        case 2:
            FitListToItsWidth(presetsList_);
            break;
        default:
            break;
        }
        manageDragPasteTextMessage();
    });
}

void MainWindow::FitListToItsWidth(FilterSelector* list)
{
    list->resizeTo(controls_->Bounds(list).width(), list->height());
}

void MainWindow::theSplitter_MouseUp()
{
    GuardedHandler("MainWindow.theSplitter.MouseUp", [this] {
        theSplitterMouseUp(false);
        manageDragPasteTextMessage();
    });
}

void MainWindow::theSplitterMouseUp(bool force)
{
    GuardedHandler("MainWindow.theSplitterMouseUp", [&] {
        if (pages_->currentIndex() != 0 || force)
            FitListToItsWidth(commandsList_);
        for (int i = 0; i < 3; ++i)
            quickReplace_->resizeChangeGroup(i);
        if (pages_->currentIndex() != 2 || force)
            FitListToItsWidth(presetsList_);
    });
}
