/*
 * Checks how pictures and documents are read from the resources folder, and what a failed read
 * leaves behind. The fixture points the shared folder setting at a temporary directory, and its
 * tests then create, spoil or remove files there between calls to Get. Pictures and documents
 * differ: a missing picture is looked for again, while a missing document stays empty for that
 * object. The last test does without the fixture and needs the folder the program finds by itself.
 */
#include "platform/Resources.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test reads from a folder of its own.
class ResourcesFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        Resources::SetResourcesFolderForTesting(folder.path());
    }
    // The setting outlives the fixture object, whose QTemporaryDir deletes its directory when
    // destroyed. Left in place, it would send later tests to a folder that is gone.
    void TearDown() override { Resources::SetResourcesFolderForTesting(QString()); }

    // A failed assertion here returns only from this helper. The calling test goes on and fails at
    // its own check of the picture.
    void PutPicture(const QString& name)
    {
        QPixmap picture(4, 4);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(folder.filePath(name), "PNG"));
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(ResourcesFolder, MissingPictureIsLookedForAgainAtEachCall)
{
    Resources::PictureResource tabs(QStringLiteral("tabs.png"));
    EXPECT_EQ(tabs.Get(), nullptr);
    EXPECT_EQ(tabs.Get(), nullptr);
    PutPicture(QStringLiteral("tabs.png"));
    const QPixmap* first = tabs.Get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), QSize(4, 4));
    // Once read, the same picture for the rest of the run, file or not.
    EXPECT_EQ(tabs.Get(), first);
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("tabs.png"))));
    EXPECT_EQ(tabs.Get(), first);
}

TEST_F(ResourcesFolder, UnreadablePictureCountsAsMissing)
{
    QFile broken(folder.filePath(QStringLiteral("broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    // Closing writes out the buffered bytes, so the read below meets a file that exists but does
    // not decode.
    broken.close();
    Resources::PictureResource picture(QStringLiteral("broken.png"));
    EXPECT_EQ(picture.Get(), nullptr);
    ASSERT_TRUE(QFile::remove(broken.fileName()));
    PutPicture(QStringLiteral("broken.png"));
    EXPECT_NE(picture.Get(), nullptr);
}

TEST_F(ResourcesFolder, NoFolderMeansNoPicture)
{
    Resources::SetResourcesFolderForTesting(folder.filePath(QStringLiteral("absent")));
    EXPECT_EQ(Resources::ResourcesFolder(), QString());
    Resources::PictureResource picture(QStringLiteral("x.png"));
    EXPECT_EQ(picture.Get(), nullptr);
}

TEST_F(ResourcesFolder, DocumentIsTriedOnce)
{
    Resources::TextResource license(QStringLiteral("License Agreement.rtf"));
    EXPECT_EQ(license.Get(), "");
    QFile file(folder.filePath(QStringLiteral("License Agreement.rtf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\\rtf1 text}");
    file.close();
    // The file exists by now, yet this object keeps its first, empty result. The new object below
    // reads the same name, so the result is kept per object.
    EXPECT_EQ(license.Get(), "");

    Resources::TextResource acknowledgements(QStringLiteral("License Agreement.rtf"));
    EXPECT_EQ(acknowledgements.Get(), "{\\rtf1 text}");
}

TEST(Resources, BuildFolderHoldsTheToolbarPictures)
{
    ASSERT_FALSE(Resources::ResourcesFolder().isEmpty());
    struct Row
    {
        const char* name;
        const QPixmap* (*accessor)();
    };
    const Row rows[] = {
        {"back_available", &Resources::back_available},
        {"forward_available", &Resources::forward_available},
        {"ToolbarPasteIcon", &Resources::ToolbarPasteIcon},
        {"ToolbarPasteOverIcon", &Resources::ToolbarPasteOverIcon},
        {"ToolbarCopyAllIcon", &Resources::ToolbarCopyAllIcon},
        {"ToolBarFindIcon", &Resources::ToolBarFindIcon},
        {"ToolbarStatisticsIcon", &Resources::ToolbarStatisticsIcon},
        {"ToolbarFixClipboard", &Resources::ToolbarFixClipboard},
        {"icon_iconize", &Resources::icon_iconize},
        {"ToolbarNewWindow", &Resources::ToolbarNewWindow},
        {"ActionsPict", &Resources::ActionsPict},
    };
    for (const Row& row : rows) {
        const QPixmap* picture = row.accessor();
        // Stops the test at a null picture, since the next check dereferences it.
        ASSERT_NE(picture, nullptr) << row.name;
        EXPECT_EQ(picture->size(), QSize(32, 32)) << row.name;
        EXPECT_EQ(row.accessor(), picture) << row.name;
    }
}
