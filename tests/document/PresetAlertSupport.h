#pragma once

#include "DocumentWindowFixture.h"

#include "controls/FilterSelector.h"
#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorSection.h"
#include "controls/VirtualTabs.h"
#include "presets/PresetsFile.h"
#include "presets/ReplaceAction.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// A document window, shown and in front on its "Macros" page, whose preset
// list holds the replace preset "R": a regular expression "(" that does not
// compile. Clicking it stops the preset with the "Modify aborted." message.
class PresetAlertWindow : public DocumentWindowFixture
{
protected:
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        PresetsFile& replace = PresetsFile::Shared(PresetsFile::Kind::Replace);
        index = replace.createNewPreset("R");
        ASSERT_GE(index, 0);
        ASSERT_TRUE(replace.setActionsForPreset(index, {std::make_shared<ReplaceAction>("(", "", true, false)}));
        ShowOnPresetsPage();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(preset());
    }
    void TearDown() override
    {
        if (index >= 0)
            PresetsFile::Shared(PresetsFile::Kind::Replace).deletePreset(index);
        DocumentWindowFixture::TearDown();
    }

    std::shared_ptr<FilterSelectorElement> preset() const
    {
        if (!window)
            return nullptr;
        for (const auto& section : window->PresetsFilterSelector()->getSections())
            for (const auto& element : section->getElements())
                if (element->getText() == QStringLiteral("R"))
                    return element;
        return nullptr;
    }

    // What the message showed while it was up.
    struct Seen
    {
        bool shown = false;
        bool enabled = false;
        QWidget* over = nullptr;
        std::string text;
    };
    static Seen Look(QWidget* box)
    {
        Seen seen;
        seen.shown = box->isVisible();
        seen.enabled = box->isEnabled();
        seen.over = box->parentWidget();
        if (auto* message = qobject_cast<QMessageBox*>(box))
            seen.text = message->text().toStdString();
        return seen;
    }

    // Clicks "R" as the user does; `whileUp` runs once the message is up,
    // inside its own event loop. True when no message is left up after the
    // click; one still up after 10 s is closed, so that a failure ends.
    bool ClickWhileTheMessageIsUp(const std::function<void(QWidget* box)>& whileUp)
    {
        FilterSelector* list = window->PresetsFilterSelector();
        const auto element = preset();
        if (!element)
            return false;
        list->update();
        QApplication::processEvents();
        // Over the name itself: a short name is a narrow target.
        const QPoint at(12, element->getLastY() + element->getHeight() / 2);
        EXPECT_EQ(list->overElement(at.x(), at.y()), element);
        bool ran = false;
        QElapsedTimer waited;
        waited.start();
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            // The user answers the message once it is in front.
            if (!ran && QApplication::activeWindow() != box && waited.elapsed() < 2000)
                return;
            if (!ran) {
                ran = true;
                whileUp(box);
            } else if (waited.elapsed() > 10000) {
                box->close();
            }
        });
        poll.start();
        QTest::mouseMove(list, at);
        QTest::mouseClick(list, Qt::LeftButton, {}, at);
        poll.stop();
        QApplication::processEvents();
        EXPECT_TRUE(ran) << "no message came up";
        return QApplication::activeModalWidget() == nullptr;
    }

    std::int32_t index = -1;
};
