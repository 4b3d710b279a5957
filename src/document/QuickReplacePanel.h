#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class AutoSaveEditField;
class AutoSavePropertyCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollBar;
class QStackedWidget;
class QWidget;
class SmartSplitter;
class UndoableTextArea;
class WindowControls;

// The "Replace" page of a document window's side panel: three groups, each a
// find field, a replacement field, three option boxes and an Apply button
// that replaces every match in the whole text as one undo step. The first
// group is made with the window's controls, the other two when the window
// opens; each is laid out again as the side panel's width changes. The
// fields and boxes keep their values between runs themselves.
class QuickReplacePanel : public QObject
{
    Q_OBJECT

public:
    // One group's controls.
    struct ChangeGroup
    {
        QWidget* group = nullptr;
        AutoSaveEditField* from = nullptr;
        QLabel* with = nullptr;
        AutoSaveEditField* to = nullptr;
        AutoSavePropertyCheckBox* wholeWords = nullptr;
        AutoSavePropertyCheckBox* regExp = nullptr;
        AutoSavePropertyCheckBox* matchCase = nullptr;
        QFrame* separator = nullptr;
        QPushButton* apply = nullptr;
        QLabel* replace = nullptr;
    };

    // What the panel works with: the window's control registry and content
    // area, the page panel (page 1 is this one), the bar whose position
    // gives the side panel's width, the two lists' bars that a nearly closed
    // panel hides, the text that Apply changes, and the window its alert
    // stands over.
    struct Surroundings
    {
        WindowControls& controls;
        QWidget& root;
        QStackedWidget& pages;
        SmartSplitter& splitter;
        QScrollBar& commandsScroll;
        QScrollBar& presetsScroll;
        UndoableTextArea& field;
        QWidget& window;
    };

    // The panel's page of the page panel: the groups on a surface that
    // scrolls where the window is too short to show them all (a small
    // screen), and is the page's own size otherwise.
    static QWidget* MakePage();

    // Makes group `index` on the panel's page, every control registered with
    // the window at the first group's place.
    static ChangeGroup MakeChangeGroup(WindowControls& controls, QStackedWidget& pages, int index,
                                       bool withSeparator);

    // Takes over `first`, the group made with the window's controls.
    QuickReplacePanel(const Surroundings& around, const ChangeGroup& first, QObject* parent = nullptr);

    // Makes groups 1 and 2 below the first, lays the three out, sets each
    // Apply button and the boxes' rule, and chains the focus through them.
    void populateChangeTab();
    // Lays out group `index` for the window's width and the bar's position.
    void resizeChangeGroup(int index);
    // Replaces every match of group `index` in the whole text as one undo
    // step; an unusable pattern shows the alert instead.
    void ChangeApplyBTN_Action(int index);

    // The caption the case box shows for `room` pixels between its left edge
    // and the Apply button: the whole caption when it fits, else the longest
    // start of it that with "..." stays narrower than the room ("..." alone
    // when none does). `width` measures a text.
    static QString FitCaption(const QString& caption, int room, const std::function<int(const QString&)>& width);

    // The groups' controls; null past the groups.
    QWidget* ChangeGROUP(int index) const;
    AutoSaveEditField* ChangeFromFLD(int index) const;
    QLabel* WithTEXT(int index) const;
    AutoSaveEditField* ChangeToFLD(int index) const;
    AutoSavePropertyCheckBox* WholeWordsOnlyCHECK(int index) const;
    AutoSavePropertyCheckBox* RegExpCHECK(int index) const;
    AutoSavePropertyCheckBox* MatchCaseCHECK(int index) const;
    QFrame* ChangeSEPARATOR(int index) const;
    QPushButton* ChangeApplyBTN(int index) const;
    QLabel* ReplaceTEXT(int index) const;

private:
    void Wire(int index);
    void CheckApplyChangeEnabled(int index);
    void ChangeFromFLD_TextChange(int index);
    void RegExpCHECK_Action(int index);
    template <class T>
    T* groupMember(int index, T* ChangeGroup::*member) const;

    Surroundings around_;
    std::vector<ChangeGroup> groups_;
};
