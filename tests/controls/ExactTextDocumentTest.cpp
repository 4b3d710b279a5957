#include "FakeTextControl.h"

#include "controls/ExactTextDocument.h"
#include "errors/QtTextConversion.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

namespace {

struct Document
{
    QTextDocument qt;
    ExactTextDocument exact{&qt};
};

// The text both ways: UTF-8 in one pass, and through UTF-16; they must agree.
std::string Exact(const ExactTextDocument& d)
{
    const std::string direct = d.TextUtf8();
    EXPECT_EQ(direct, QStringToUtf8(d.Text()));
    return direct;
}

TEST(ExactTextDocument, RoundTripIsByteExact)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"lf", "one\ntwo\nthree\n"},
        {"cr", "one\rtwo\rthree\r"},
        {"crlf", "one\r\ntwo\r\nthree\r\n"},
        {"mixed", "a\rb\nc\r\nd\n\re\r\r\n\n"},
        {"emoji_and_accents", "caf\xC3\xA9 \xF0\x9F\x98\x80\r\n\xE6\x97\xA5\xE6\x9C\xAC"},
        {"leading_bom_kept", "\xEF\xBB\xBF" "text"},
        {"two_boms", "\xEF\xBB\xBF\xEF\xBB\xBF" "x"},
        {"nul_and_controls", std::string("a\0b\x01\v\f", 6)},
        {"nbsp_stays_nbsp", "a\xC2\xA0" "b"},
        {"line_separator", "a\xE2\x80\xA8" "b"},
        {"paragraph_separator", "a\xE2\x80\xA9" "b\r\nc"},
        {"frame_marks", "a\xEF\xB7\x90" "b\xEF\xB7\x91" "c"},
        {"only_line_ends", "\r\n\r\n\n\r"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d;
        d.exact.SetText(Utf8ToQString(c.text));
        const std::string back = Exact(d.exact);
        EXPECT_EQ(back, c.text) << FirstDifference(back, c.text);
        EXPECT_EQ(d.exact.Length(), static_cast<qint64>(DecodeUtf8(c.text).size()));
        EXPECT_TRUE(d.exact.Index().Consistent());
    }
}

// The text handed over in pieces (saving) is the same UTF-8 as the text in
// one piece, for the whole text and for ranges that start or end inside a
// CR LF, with every kind of line end, on a text long enough to take several
// pieces and with surrogate pairs where the pieces meet.
TEST(ExactTextDocument, WriteUtf8InPiecesEqualsMidUtf8)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
    std::string longMixed;
    while (longMixed.size() < 700000)
        longMixed += "caf\xC3\xA9 \xF0\x9F\x98\x80 x\r\ny\rz\n\xE2\x80\xA9\xE6\x97\xA5 ";
    std::string longEmoji;
    while (longEmoji.size() < 600000)
        longEmoji += "\xF0\x9F\x98\x80" "a";
    const Case cases[] = {
        {"lf", "one\ntwo\nthree\n"},
        {"crlf", "one\r\ntwo\r\n"},
        {"mixed", "a\rb\nc\r\nd\n\re\r\r\n\n"},
        {"separators_and_frames", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xEF\xB7\x90" "d\xEF\xB7\x91" "e\xC2\xA0"},
        {"long_mixed", longMixed},
        {"long_emoji_odd_offsets", "b" + longEmoji},
        {"long_ascii", std::string(300000, 'q') + "\r\n" + std::string(300000, 'r')},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d;
        d.exact.SetText(Utf8ToQString(c.text));
        Document ref;
        ref.exact.SetText(Utf8ToQString(c.text));
        const qint64 n = d.exact.Length();
        // Encoded from the document first, then from the shared UTF-8 copy
        // once a search or a record has made one.
        for (const bool shared : {false, true}) {
            SCOPED_TRACE(shared ? "from the shared copy" : "encoded");
            if (shared)
                (void)d.exact.SharedTextUtf8();
            // The source that a worker thread turns into the whole text.
            const ExactTextDocument::Utf8Source source = d.exact.WholeTextSource();
            EXPECT_EQ(source.shared != nullptr, shared && n > 0);
            const std::string sourceText = source.ToUtf8();
            EXPECT_EQ(sourceText, ref.exact.TextUtf8()) << FirstDifference(sourceText, ref.exact.TextUtf8());
            // {4, ...} and {2, 2} start and end between the CR and the LF of "crlf".
            const std::pair<qint64, qint64> ranges[] = {{0, n},     {1, n - 1}, {0, n / 2}, {n / 3, n / 3},
                                                        {4, n - 4}, {2, 2},     {2, 3},     {0, 0}};
            for (const auto& [start, length] : ranges) {
                if (start < 0 || length < 0 || start + length > n) continue;
                std::string pieces;
                ASSERT_TRUE(d.exact.WriteUtf8(start, length, [&](std::string_view piece) {
                    pieces += piece;
                    return true;
                }));
                const std::string whole = ref.exact.MidUtf8(start, length);
                EXPECT_EQ(pieces, whole) << start << "+" << length << ": " << FirstDifference(pieces, whole);
            }
        }
    }
    // A piece refused stops the writing at once.
    Document d;
    d.exact.SetText(Utf8ToQString(longMixed));
    int calls = 0;
    EXPECT_FALSE(d.exact.WriteUtf8(0, d.exact.Length(), [&](std::string_view) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

TEST(ExactTextDocument, Positions)
{
    // "😀a\r\nb": code points 😀0 a1 CR2 LF3 b4; document units D83D0 DE001 a2 break3 b4.
    Document d;
    d.exact.SetText(Utf8ToQString("\xF0\x9F\x98\x80" "a\r\nb"));
    struct Case
    {
        const char* name;
        qint64 codePoint;
        int before;
        int after;
    };
    const Case cases[] = {
        {"start", 0, 0, 0},
        {"after_emoji", 1, 2, 2},
        {"at_line_end", 2, 3, 3},
        {"between_cr_and_lf", 3, 3, 4},
        {"next_line", 4, 4, 4},
        {"end", 5, 5, 5},
        {"past_end_clamps", 9, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(d.exact.ToDocument(c.codePoint, ExactTextDocument::Bias::Before), c.before);
        EXPECT_EQ(d.exact.ToDocument(c.codePoint, ExactTextDocument::Bias::After), c.after);
    }
    EXPECT_EQ(d.exact.FromDocument(2), 1);
    EXPECT_EQ(d.exact.FromDocument(4), 4);
    EXPECT_TRUE(d.exact.InsideLineEnd(3));
    EXPECT_FALSE(d.exact.InsideLineEnd(2));
    EXPECT_EQ(QStringToUtf8(d.exact.Mid(3, 2)), "\nb");
    EXPECT_EQ(QStringToUtf8(d.exact.Mid(1, 2)), "a\r");
    EXPECT_EQ(QStringToUtf8(d.exact.Mid(0, 1)), "\xF0\x9F\x98\x80");
    EXPECT_EQ(d.exact.MidUtf8(3, 2), "\nb");
    EXPECT_EQ(d.exact.MidUtf8(1, 2), "a\r");
}

TEST(ExactTextDocument, OwnLineEnd)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"none_is_lf", "abc", "\n"},
        {"first_crlf", "a\r\nb\nc", "\r\n"},
        {"first_cr", "a\rb\r\n", "\r"},
        {"first_lf", "a\nb\r", "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d;
        d.exact.SetText(Utf8ToQString(c.text));
        EXPECT_EQ(QStringToUtf8(d.exact.OwnLineEndText()), c.expected);
    }
}

// Edits that bring a CR and an LF together, or cut a CR LF in two.
TEST(ExactTextDocument, EditsAroundLineEnds)
{
    struct Case
    {
        const char* name;
        const char* text;
        qint64 start;
        qint64 length;
        const char* insert;
        const char* expected;
    };
    const Case cases[] = {
        {"delete_lf_of_crlf", "a\r\nb", 2, 1, "", "a\rb"},
        {"delete_cr_of_crlf", "a\r\nb", 1, 1, "", "a\nb"},
        {"insert_between_cr_and_lf", "a\r\nb", 2, 0, "X", "a\rX\nb"},
        {"delete_between_cr_and_lf_joins", "a\rX\nb", 2, 1, "", "a\r\nb"},
        {"insert_lf_after_cr", "a\rb", 2, 0, "\n", "a\r\nb"},
        {"insert_cr_before_lf", "a\nb", 1, 0, "\r", "a\r\nb"},
        {"replace_across_crlf", "ab\r\ncd", 1, 4, "Z", "aZd"},
        {"replace_keeps_far_ends", "1\r2\n3\r\n4", 2, 1, "two", "1\rtwo\n3\r\n4"},
        {"insert_crlf_text_into_lf_text", "a\nb", 1, 0, "\r\nx\r", "a\r\nx\r\nb"},
        {"emoji_then_edit", "\xF0\x9F\x98\x80\r\nz", 1, 2, "-", "\xF0\x9F\x98\x80-z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d;
        d.exact.SetText(Utf8ToQString(c.text));
        d.exact.Replace(c.start, c.length, Utf8ToQString(c.insert));
        const std::string back = Exact(d.exact);
        EXPECT_EQ(back, c.expected) << FirstDifference(back, c.expected);
        // The lines are those a fresh reading of the text would give: no
        // empty line shows between a CR and an LF.
        EXPECT_EQ(d.exact.Index().BlockCount(),
                  static_cast<qint64>(TextBlockIndex::Split(AsU16(d.exact.Text())).size()));
        EXPECT_EQ(d.qt.blockCount(), d.exact.Index().BlockCount());
    }
}

// Random edits agree with a plain array of code points, byte for byte.
TEST(ExactTextDocument, RandomEditsAgreeWithPlainText)
{
    static const char* pieces[] = {"a", "b", "\r", "\n", "\r\n", "\xF0\x9F\x98\x80", "\xC3\xA9", " ", "\xE2\x80\xA9"};
    std::mt19937 rng(7);
    const auto randomText = [&](int maxPieces) {
        std::string s;
        const int n = static_cast<int>(rng() % (maxPieces + 1));
        for (int i = 0; i < n; ++i)
            s += pieces[rng() % std::size(pieces)];
        return s;
    };
    Document d;
    std::u32string plain = DecodeUtf8(randomText(40));
    d.exact.SetText(Utf8ToQString(EncodeUtf8(plain)));
    for (int round = 0; round < 4000; ++round) {
        SCOPED_TRACE(round);
        const auto length = static_cast<qint64>(plain.size());
        const qint64 start = static_cast<qint64>(rng() % (length + 1));
        const qint64 count = static_cast<qint64>(rng() % (std::min<qint64>(length - start, 6) + 1));
        const std::string insert = randomText(4);
        const std::string before = EncodeUtf8(plain);
        plain.replace(start, count, DecodeUtf8(insert));
        const ExactTextDocument::Range range = d.exact.Replace(start, count, Utf8ToQString(insert));
        ASSERT_EQ(range.start, start);
        ASSERT_EQ(range.end, start + static_cast<qint64>(DecodeUtf8(insert).size()));
        const std::string expected = EncodeUtf8(plain);
        const std::string back = Exact(d.exact);
        ASSERT_EQ(back, expected) << FirstDifference(back, expected);
        ASSERT_EQ(d.exact.Length(), static_cast<qint64>(plain.size()));
        ASSERT_TRUE(d.exact.Index().Consistent());
        ASSERT_EQ(d.exact.Index().BlockCount(), static_cast<qint64>(TextBlockIndex::Split(AsU16(d.exact.Text())).size()))
            << testing::PrintToString(before) << " replace " << start << "+" << count << " by "
            << testing::PrintToString(insert);
        const qint64 a = static_cast<qint64>(rng() % (plain.size() + 1));
        const qint64 n = static_cast<qint64>(rng() % (plain.size() - a + 1));
        ASSERT_EQ(QStringToUtf8(d.exact.Mid(a, n)), EncodeUtf8(std::u32string_view(plain).substr(a, n)));
        ASSERT_EQ(d.exact.MidUtf8(a, n), EncodeUtf8(std::u32string_view(plain).substr(a, n)));
        if (plain.size() > 200) {
            plain.clear();
            d.exact.SetText({});
        }
    }
}

// Edits of most of a large text take another road (a whole new text for the
// document); they must agree with plain text all the same.
TEST(ExactTextDocument, LargeEditsAgreeWithPlainText)
{
    static const char* pieces[] = {"word ", "\r", "\n", "\r\n", "\xF0\x9F\x98\x80", "\xC3\xA9", "\xE2\x80\xA9"};
    std::mt19937 rng(11);
    const auto randomText = [&](std::size_t count) {
        std::string s;
        for (std::size_t i = 0; i < count; ++i)
            s += pieces[rng() % std::size(pieces)];
        return s;
    };
    Document d;
    std::u32string plain = DecodeUtf8(randomText(40000));
    d.exact.SetText(Utf8ToQString(EncodeUtf8(plain)));
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const auto length = static_cast<qint64>(plain.size());
        // Alternately most of the text, and a few characters.
        const qint64 count = round % 2 == 0 ? length / 2 + static_cast<qint64>(rng() % (length / 2)) : rng() % 5;
        const qint64 start = static_cast<qint64>(rng() % (length - count + 1));
        const std::string insert = randomText(round % 2 == 0 ? 20000 + rng() % 20000 : rng() % 3);
        plain.replace(start, count, DecodeUtf8(insert));
        d.exact.Replace(start, count, Utf8ToQString(insert));
        const std::string expected = EncodeUtf8(plain);
        const std::string back = Exact(d.exact);
        ASSERT_EQ(back, expected) << FirstDifference(back, expected);
        ASSERT_TRUE(d.exact.Index().Consistent());
        ASSERT_EQ(d.exact.Index().Units(), d.qt.characterCount() - 1);
        ASSERT_EQ(d.exact.Index().BlockCount(), static_cast<qint64>(TextBlockIndex::Split(AsU16(d.exact.Text())).size()));
    }
}

// The shared UTF-8 copy is made once per change: every change, through this
// class or behind its back, gives a new one, and a copy taken before keeps
// the text it had.
TEST(ExactTextDocument, SharedTextFollowsEveryChange)
{
    struct Row
    {
        const char* name;
        std::function<void(Document&)> change;
        std::string expected;
    };
    const Row rows[] = {
        {"small_edit", [](Document& d) { d.exact.Replace(1, 1, QStringLiteral("\U0001F600")); }, "a\xF0\x9F\x98\x80\r\nc"},
        {"set_text", [](Document& d) { d.exact.SetText(QStringLiteral("x\ry")); }, "x\ry"},
        {"large_edit",
         [](Document& d) { d.exact.SetText(QString(100000, u'z')); },
         std::string(100000, 'z')},
        {"foreign_same_length",
         [](Document& d) {
             QTextCursor cursor(&d.qt);
             cursor.setPosition(0);
             cursor.setPosition(1, QTextCursor::KeepAnchor);
             cursor.insertText(QStringLiteral("q"));
         },
         "qb\r\nc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document d;
        d.exact.SetText(Utf8ToQString("ab\r\nc"));
        const std::shared_ptr<const std::string> before = d.exact.SharedTextUtf8();
        EXPECT_EQ(d.exact.SharedTextUtf8(), before) << "made once per revision";
        row.change(d);
        EXPECT_EQ(*before, "ab\r\nc");
        EXPECT_EQ(*d.exact.SharedTextUtf8(), row.expected);
        EXPECT_EQ(d.exact.TextUtf8(), row.expected);
        EXPECT_EQ(d.exact.MidUtf8(0, d.exact.Length()), row.expected);
    }
}

// With a switcher, a change of most of a large text shows a new document and
// keeps the one before: undoing the change brings it back (and frees the
// changed one, so a redo fills a document again), any other change drops
// it, and the text reads back exactly all along.
TEST(ExactTextDocument, WholeTextChangesSwitchDocuments)
{
    const auto large = [](const std::string& word) {
        static const char* ends[] = {"\n", "\r\n", "\r", "\xE2\x80\xA9", " \xF0\x9F\x98\x80 "};
        std::string text;
        for (int i = 0; text.size() < 90000; ++i)
            text += word + ends[i % std::size(ends)];
        return text;
    };
    const std::string a = large("caf\xC3\xA9");
    const std::string b = large("quick");
    auto* initial = new QTextDocument;
    ExactTextDocument exact(initial);
    initial->setParent(&exact);
    QTextDocument* shown = initial;
    int switches = 0;
    exact.SetDocumentSwitcher([&](QTextDocument* document) {
        shown = document;
        ++switches;
    });
    const auto whole = [&](const std::string& text, bool withUtf8) {
        exact.Replace(0, exact.Length(), Utf8ToQString(text),
                      withUtf8 ? std::make_shared<const std::string>(text) : nullptr);
    };
    exact.SetText(Utf8ToQString(a)); // from an empty text: no switch
    EXPECT_EQ(switches, 0);
    EXPECT_EQ(exact.SharedTextUtf8(), exact.SharedTextUtf8());

    struct Row
    {
        const char* name;
        std::function<void()> change;
        std::string expected;
        int switches;
        QTextDocument** expectShown; // the document shown after, when known
    };
    QTextDocument* second = nullptr;
    QTextDocument* third = nullptr;
    // Watched from the start: a document left behind may be freed at once.
    const QPointer<QTextDocument> first = initial;
    QPointer<QTextDocument> dropped;
    const Row rows[] = {
        {"whole_change_switches",
         [&] {
             whole(b, true);
             second = shown;
             dropped = second;
         },
         b, 1, &second},
        {"undoing_it_brings_the_first_back",
         [&] {
             whole(a, true);
             EXPECT_TRUE(dropped.isNull()) << "the changed document goes at once";
         },
         // An empty document stands in while the changed one goes.
         a, 3, &initial},
        {"redoing_it_fills_a_document_again",
         [&] {
             whole(b, true);
             second = shown;
         },
         b, 4, &second},
        {"a_small_edit_drops_the_spare", [&] { exact.Replace(3, 1, QStringLiteral("Z")); }, "quiZk" + b.substr(5), 4,
         &second},
        {"so_the_old_text_is_built_anew",
         [&] {
             whole(a, true);
             third = shown;
         },
         a, 5, &third},
        {"without_utf8_still_exact", [&] { whole(b, false); }, b, 6, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        EXPECT_EQ(switches, row.switches);
        EXPECT_EQ(exact.document(), shown);
        if (row.expectShown) {
            EXPECT_EQ(shown, *row.expectShown);
        }
        const std::string back = Exact(exact);
        ASSERT_EQ(back, row.expected) << FirstDifference(back, row.expected);
        EXPECT_TRUE(exact.Index().Consistent());
        EXPECT_EQ(exact.Index().Units(), shown->characterCount() - 1);
        EXPECT_EQ(exact.Index().BlockCount(), shown->blockCount());
    }
    // The documents left behind are freed, the spare and the shown one kept.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(dropped.isNull());
    EXPECT_FALSE(QPointer<QTextDocument>(shown).isNull());
    // The spare kept last still serves.
    whole(a, true);
    EXPECT_EQ(exact.document(), third);
    EXPECT_EQ(Exact(exact), a);
}

// A whole new text goes in from its UTF-8 a piece of whole lines at a time:
// into an empty document, into a new one shown in place of the last (with a
// switcher), or into the same one emptied (without). Whatever the pieces'
// size, the text reads back byte for byte, every line end where it was, a
// CR LF never cut in two at a piece's edge; invalid bytes show U+FFFD and
// the bytes given are then not kept as the text.
TEST(ExactTextDocument, AWholeTextGoesInFromItsUtf8InPieces)
{
    struct Row
    {
        const char* name;
        std::string text;
        std::string expected; // what reads back
    };
    std::string mixed;
    static const char* const ends[] = {"\n", "\r\n", "\r", "\xE2\x80\xA9", "\r\n\r\n", "\n\r"};
    for (int i = 0; mixed.size() < 3000; ++i)
        mixed += std::string(static_cast<std::size_t>(i % 9), 'a') + "caf\xC3\xA9 \xF0\x9F\x98\x80" + ends[i % std::size(ends)];
    const Row rows[] = {
        {"mixed_line_ends", mixed, mixed},
        {"no_final_line_end", mixed + "tail", mixed + "tail"},
        {"one_long_line", std::string(2500, 'x') + "\xE6\x97\xA5", std::string(2500, 'x') + "\xE6\x97\xA5"},
        {"only_crlf", std::string(400, '\r') + std::string(1, '\n'), std::string(400, '\r') + "\n"},
        {"leading_bom_and_nul", std::string("\xEF\xBB\xBF" "a\0b\r\n", 8) + mixed,
         std::string("\xEF\xBB\xBF" "a\0b\r\n", 8) + mixed},
        {"invalid_bytes_show_fffd", "ab\xFF\r\ncd\xC3\n" + mixed,
         "ab\xEF\xBF\xBD\r\ncd\xEF\xBF\xBD\n" + mixed},
    };
    const std::size_t pieces[] = {1, 2, 3, 7, 64, ExactTextDocument::kFillPiece};
    for (const Row& row : rows) {
        for (const std::size_t piece : pieces) {
            SCOPED_TRACE(std::string(row.name) + ", pieces of " + std::to_string(piece));
            const bool valid = row.text == row.expected;
            const auto check = [&](const ExactTextDocument& exact, const QTextDocument& shown,
                                   const std::shared_ptr<const std::string>& given, const std::string& expected) {
                const std::string back = Exact(exact);
                ASSERT_EQ(back, expected) << FirstDifference(back, expected);
                EXPECT_TRUE(exact.Index().Consistent());
                EXPECT_EQ(exact.Index().Units(), shown.characterCount() - 1);
                EXPECT_EQ(exact.Index().BlockCount(), shown.blockCount());
                EXPECT_EQ(exact.Model().Utf8() == given, valid) << "the bytes given are the text's UTF-8 when valid";
                QTextDocument plain;
                plain.setPlainText(Utf8ToQString(expected));
                EXPECT_EQ(shown.blockCount(), plain.blockCount()) << "the document's own lines";
            };
            {
                // Into an empty document.
                Document d;
                d.exact.SetFillPiece(piece);
                const auto utf8 = std::make_shared<const std::string>(row.text);
                const ExactTextDocument::Range range = d.exact.ReplaceWhole(0, 0, utf8);
                check(d.exact, d.qt, utf8, row.expected);
                EXPECT_EQ(range.start, 0);
                EXPECT_EQ(range.end, d.exact.Length());
            }
            {
                // In place of a text: emptied without a switcher, in a new
                // document with one; a change of the middle gives the range
                // the new text covers.
                for (const bool switching : {false, true}) {
                    auto* initial = new QTextDocument;
                    ExactTextDocument exact(initial);
                    initial->setParent(&exact);
                    QTextDocument* shown = initial;
                    if (switching)
                        exact.SetDocumentSwitcher([&](QTextDocument* document) { shown = document; });
                    exact.SetFillPiece(piece);
                    exact.SetText(QStringLiteral("head\r\nold middle\rtail"));
                    const auto after = std::make_shared<const std::string>("head\r\n" + row.text + "\rtail");
                    const ExactTextDocument::Range range = exact.ReplaceWhole(6, 10, after);
                    EXPECT_EQ(shown != initial, switching);
                    EXPECT_EQ(exact.document(), shown);
                    check(exact, *shown, after, "head\r\n" + row.expected + "\rtail");
                    EXPECT_EQ(range.start, 6);
                    EXPECT_EQ(range.end, exact.Length() - 5);
                }
            }
        }
    }
}

// Which changes go in from their UTF-8 as a whole new text: most of a large
// text replaced, or a large text put beside a shorter one.
TEST(ExactTextDocument, TakesWholeForLargeChanges)
{
    const qint64 large = ExactTextDocument::kLargeText;
    const std::string text(static_cast<std::size_t>(large) * 2, 'a');
    Document d;
    EXPECT_FALSE(d.exact.TakesWhole(0, 0, 10)) << "a small text into an empty one";
    EXPECT_TRUE(d.exact.TakesWhole(0, 0, static_cast<std::size_t>(large))) << "a large one into an empty one";
    d.exact.SetText(Utf8ToQString(text));
    const qint64 total = d.exact.Length();
    struct Row
    {
        const char* name;
        qint64 start, length;
        std::size_t bytes;
        bool whole;
    };
    const Row rows[] = {
        {"a_key", 10, 0, 1, false},
        {"a_small_selection", 10, 100, 5, false},
        {"the_whole_text", 0, total, 5, true},
        {"most_of_it", 100, total - 200, 0, true},
        {"less_than_half_of_it", 0, total / 2 - 10, 0, false},
        {"more_put_in_than_stays", 0, 0, text.size() + 1, true},
        {"less_put_in_than_stays", 0, 0, text.size() - 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(d.exact.TakesWhole(row.start, row.length, row.bytes), row.whole);
    }
}

// The UTF-8 of the whole text is taken, without copying the document's
// text, from an earlier UTF-8 and the edits made since; made on another
// thread, it is the text the document reads back after every edit.
TEST(ExactTextDocument, EditLogFollowsEveryEdit)
{
    struct Step
    {
        qint64 start;
        qint64 length;
        QString insert;
        bool logged = true; // the source carries the edits, not the document's text
        bool whole = false; // a change of the whole text, its UTF-8 not given
    };
    struct Row
    {
        const char* name;
        std::string text;
        std::vector<Step> steps;
    };
    const QString emoji = QStringLiteral("\U0001F600");
    const Row rows[] = {
        {"typing_and_backspace", "hello", {{5, 0, "!"}, {5, 0, ","}, {6, 1, ""}, {0, 1, ""}, {0, 0, "H"}}},
        {"crlf_split_across_edits",
         "a\r\nb",
         {{2, 0, "X"}, {2, 1, ""}, {1, 0, "\r"}, {3, 1, ""}, {3, 0, "\n"}, {2, 2, ""}}},
        {"cr_then_lf_typed_apart", "ab", {{1, 0, "\r"}, {2, 0, "\n"}, {2, 1, ""}, {1, 1, ""}}},
        {"lf_typed_after_a_cr_line_end", "a\rb", {{2, 0, "\n"}, {3, 0, "\r"}, {4, 0, "\n"}}},
        {"multibyte",
         "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC",
         {{3, 1, "e\u0301"}, {6, 1, ""}, {0, 0, "\u00C0"}, {8, 0, "\u65E5"}}},
        {"surrogate_pairs", "x", {{0, 0, emoji}, {2, 0, emoji}, {1, 1, ""}, {1, 0, emoji + emoji}, {0, 2, ""}}},
        {"deletion_at_both_ends", "abc\r\n", {{0, 1, ""}, {3, 1, ""}, {2, 1, ""}, {0, 1, ""}, {0, 1, ""}}},
        {"paragraph_and_frame_marks", "ab", {{1, 0, "\u2029"}, {0, 0, "\uFDD0"}, {4, 0, "\uFDD1\r\n"}, {1, 2, ""}}},
        // A small text takes a whole new text as one more edit.
        {"whole_text_of_a_small_text", "one two", {{3, 0, ","}, {0, 0, "x\r\ny", true, true}, {0, 0, "z"}, {3, 1, ""}}},
        {"lone_surrogate_stops_the_log",
         "ab",
         {{1, 0, QString(QChar(0xD83D)), false},
          {2, 0, QString(QChar(0xDE00)), false},
          {0, 1, "", false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document d;
        // A reader (the statistics) holds a revision: the log follows the text.
        const auto hold = d.exact.HoldRevisions();
        // As a text area sets its text: with the UTF-8 at hand.
        d.exact.Replace(0, 0, Utf8ToQString(row.text), std::make_shared<const std::string>(row.text));
        int n = 0;
        for (const Step& step : row.steps) {
            SCOPED_TRACE(n++);
            if (step.whole)
                d.exact.SetText(step.insert);
            else
                d.exact.Replace(step.start, step.length, step.insert);
            const ExactTextDocument::Utf8Source source = d.exact.WholeTextSource();
            if (d.exact.Length() > 0) {
                EXPECT_EQ(source.edits.HasBase(), step.logged);
                EXPECT_EQ(source.raw.isEmpty(), step.logged);
            }
            // (A lone surrogate has no UTF-8 to compare with.)
            if (!d.exact.Text().isValidUtf16())
                continue;
            const std::string expected = QStringToUtf8(d.exact.Text());
            const std::string made = *source.ToSharedUtf8();
            ASSERT_EQ(made, expected) << FirstDifference(made, expected);
        }
        // Reading the text gives the log a new start.
        const std::string expected = QStringToUtf8(d.exact.Text());
        EXPECT_EQ(*d.exact.SharedTextUtf8(), expected);
        if (row.name != std::string("lone_surrogate_stops_the_log")) {
            d.exact.Replace(0, 0, QStringLiteral("."));
            const ExactTextDocument::Utf8Source source = d.exact.WholeTextSource();
            EXPECT_TRUE(source.edits.HasBase());
            EXPECT_EQ(*source.ToSharedUtf8(), "." + expected);
        }
    }
}

// The text made from a source is handed back: later sources start from it,
// and carry only the edits made after it.
TEST(ExactTextDocument, AdoptedTextShortensTheLog)
{
    Document d;
    // A reader (the statistics) holds a revision: the log follows the text.
    const auto hold = d.exact.HoldRevisions();
    const std::string text = "one\r\ntwo three";
    d.exact.Replace(0, 0, Utf8ToQString(text), std::make_shared<const std::string>(text));
    for (int k = 0; k < 5; ++k)
        d.exact.Replace(3, 0, QStringLiteral("!"));
    const quint64 taken = d.exact.Revision();
    const std::shared_ptr<const std::string> made = d.exact.WholeTextSource().ToSharedUtf8();
    d.exact.Replace(0, 1, QStringLiteral("O"));
    d.exact.Replace(d.exact.Length(), 0, QStringLiteral("\U0001F600"));

    // A text of a revision not yet reached, or of none, changes nothing.
    d.exact.AdoptUtf8(d.exact.Revision() + 1, std::make_shared<const std::string>("nonsense"));
    d.exact.AdoptUtf8(taken, nullptr);
    EXPECT_EQ(d.exact.WholeTextSource().edits.base.get(), d.exact.WholeTextSource().edits.base.get());

    d.exact.AdoptUtf8(taken, made);
    const ExactTextDocument::Utf8Source source = d.exact.WholeTextSource();
    ASSERT_TRUE(source.edits.HasBase());
    EXPECT_EQ(source.edits.base, made);
    EXPECT_EQ(source.edits.baseRevision, taken);
    const std::string expected = QStringToUtf8(d.exact.Text());
    EXPECT_EQ(*source.ToSharedUtf8(), expected);
    EXPECT_EQ(*d.exact.SharedTextUtf8(), expected);

    // The text of the newest revision becomes the shared copy itself.
    const std::shared_ptr<const std::string> now = d.exact.WholeTextSource().ToSharedUtf8();
    Document e;
    // A reader (the statistics) holds a revision: the log follows the text.
    const auto holdE = e.exact.HoldRevisions();
    e.exact.Replace(0, 0, Utf8ToQString(text), std::make_shared<const std::string>(text));
    e.exact.Replace(0, 0, QStringLiteral("x"));
    const std::shared_ptr<const std::string> current = e.exact.WholeTextSource().ToSharedUtf8();
    e.exact.AdoptUtf8(e.exact.Revision(), current);
    EXPECT_EQ(e.exact.SharedTextUtf8(), current);
    EXPECT_EQ(e.exact.WholeTextSource().shared, current);
}

// A large text edited in small places keeps its log; a change of most of it
// starts the log again.
TEST(ExactTextDocument, EditLogOnALargeText)
{
    std::string text;
    for (int k = 0; text.size() < 300000; ++k)
        text += "line " + std::to_string(k) + (k % 3 ? "\n" : "\r\n") + "\xC3\xA9";
    Document d;
    // A reader (the statistics) holds a revision: the log follows the text.
    const auto hold = d.exact.HoldRevisions();
    d.exact.Replace(0, 0, Utf8ToQString(text), std::make_shared<const std::string>(text));
    const qint64 middle = d.exact.Length() / 2;
    for (int k = 0; k < 50; ++k)
        d.exact.Replace(middle + k, 0, k % 5 == 4 ? QStringLiteral("\r\n") : QStringLiteral("w"));
    d.exact.Replace(middle + 10, 3, {});
    ExactTextDocument::Utf8Source source = d.exact.WholeTextSource();
    ASSERT_TRUE(source.edits.HasBase());
    EXPECT_EQ(*source.ToSharedUtf8(), QStringToUtf8(d.exact.Text()));

    d.exact.Replace(10, d.exact.Length() - 20, QStringLiteral("short"));
    source = d.exact.WholeTextSource();
    EXPECT_FALSE(source.edits.HasBase());
    EXPECT_EQ(*source.ToSharedUtf8(), QStringToUtf8(d.exact.Text()));
}

// The log records edits only while a reader holds a revision: without one,
// a shared copy made before an edit goes with the edit; with one it is the
// log's start until the last reader lets go.
TEST(ExactTextDocument, TheEditLogHoldsNothingWithoutAReader)
{
    Document d;
    d.exact.SetText(QStringLiteral("one two three"));
    std::weak_ptr<const std::string> copy = d.exact.SharedTextUtf8();
    d.exact.Replace(0, 0, QStringLiteral("x"));
    EXPECT_TRUE(copy.expired());
    EXPECT_FALSE(d.exact.WholeTextSource().edits.HasBase());

    auto first = d.exact.HoldRevisions();
    auto second = d.exact.HoldRevisions();
    copy = d.exact.SharedTextUtf8();
    d.exact.Replace(0, 0, QStringLiteral("y"));
    EXPECT_FALSE(copy.expired());
    const ExactTextDocument::Utf8Source source = d.exact.WholeTextSource();
    ASSERT_TRUE(source.edits.HasBase());
    EXPECT_EQ(source.ToUtf8(), "yxone two three");
    first.reset();
    EXPECT_TRUE(d.exact.WholeTextSource().edits.HasBase()) << "one reader still holds";
    second.reset();
    EXPECT_FALSE(d.exact.WholeTextSource().edits.HasBase());
    d.exact.Replace(0, 0, QStringLiteral("z"));
    EXPECT_EQ(d.exact.TextUtf8(), "zyxone two three");
}

// A lone surrogate has one UTF-8 on every route from UTF-16: U+FFFD, whether
// the document encodes its text, or a text crosses from Qt to the program.
TEST(ExactTextDocument, EveryRouteWritesALoneSurrogateAsReplacementCharacter)
{
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string emoji = "\xF0\x9F\x98\x80";
    struct Row
    {
        const char* name;
        QString text;
        std::string expected;
    };
    const Row rows[] = {
        {"lone_high_at_the_start", QString(high) + "ab", fffd + "ab"},
        {"lone_high_at_the_end", "ab" + QString(high), "ab" + fffd},
        {"lone_low_at_the_start", QString(low) + "ab", fffd + "ab"},
        {"lone_low_at_the_end", "ab" + QString(low), "ab" + fffd},
        {"lone_high_in_the_middle", "a" + QString(high) + "b", "a" + fffd + "b"},
        {"reversed_pair_at_the_start", QString(low) + QString(high) + "ab", fffd + fffd + "ab"},
        {"reversed_pair_at_the_end", "ab" + QString(low) + QString(high), "ab" + fffd + fffd},
        {"pair_at_the_start", QString(high) + QString(low) + "ab", emoji + "ab"},
        {"pair_at_the_end", "ab" + QString(high) + QString(low), "ab" + emoji},
        {"high_before_a_line_end", "a" + QString(high) + "\r\nb", "a" + fffd + "\r\nb"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QStringToUtf8(row.text), row.expected) << "QStringToUtf8";
        Document d;
        d.exact.SetText(row.text);
        EXPECT_EQ(d.exact.TextUtf8(), row.expected) << "the document's text";
        EXPECT_EQ(d.exact.MidUtf8(0, d.exact.Length()), row.expected) << "a range of the document";
        std::string written;
        d.exact.WriteUtf8(0, d.exact.Length(), [&](std::string_view piece) {
            written += piece;
            return true;
        });
        EXPECT_EQ(written, row.expected) << "the document written in pieces";
    }
}

TEST(ExactTextDocument, ForeignChangeIsNoticed)
{
    Document d;
    d.exact.SetText(Utf8ToQString("a\r\nb"));
    QSignalSpy spy(&d.exact, &ExactTextDocument::ForeignChange);
    d.qt.setPlainText(QStringLiteral("x\ny\nz"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(Exact(d.exact), "x\r\ny\r\nz") << "line ends it cannot know take the text's own";
    EXPECT_TRUE(d.exact.Index().Consistent());
    EXPECT_EQ(d.exact.Index().Units(), d.qt.characterCount() - 1);
}

} // namespace

// The longest line a change would make, asked before the change, is the
// longest line of the text it makes wherever that line is one the change
// touches: every line of the texts here is of two units at most, and so is
// every line the change leaves alone. Line ends of every kind, a change
// starting or ending between a CR and its LF, and a new text whose ends
// join those around it (a CR before an LF) included.
TEST(ExactTextDocument, LongestLineAfterAChange)
{
    std::mt19937 rng(20240716);
    const std::u16string pieces[] = {u"a", u"\u00E9", u"\U0001F600", u"\n", u"\r", u"\r\n", u"\u2029"};
    const auto randomText = [&](int most, bool shortLines) {
        std::u16string text;
        int line = 0;
        const int length = static_cast<int>(rng() % most);
        for (int k = 0; k < length; ++k) {
            const std::u16string& piece = pieces[rng() % std::size(pieces)];
            const bool end = piece[0] == u'\n' || piece[0] == u'\r' || piece[0] == u'\u2029';
            if (shortLines && !end && line + static_cast<int>(piece.size()) > 2)
                continue;
            line = end ? 0 : line + static_cast<int>(piece.size());
            text += piece;
        }
        return text;
    };
    for (int round = 0; round < 400; ++round) {
        Document d;
        const std::u16string before = randomText(16, true);
        d.exact.SetText(QString::fromStdU16String(before));
        const qint64 length = d.exact.Length();
        const qint64 start = static_cast<qint64>(rng() % (length + 1));
        const qint64 removed = static_cast<qint64>(rng() % (length - start + 1));
        const std::u16string text = randomText(12, false);
        const qint64 asked = d.exact.LongestLineAfter(start, removed, TextBlockIndex::Spans(std::u16string_view(text)));
        d.exact.Replace(start, removed, QString::fromStdU16String(text));
        qint64 longest = 0;
        for (const TextBlockIndex::Entry& line : TextBlockIndex::Split(AsU16(d.exact.Text())))
            longest = std::max<qint64>(longest, line.units);
        SCOPED_TRACE(::testing::Message() << "round " << round << ": " << start << "+" << removed);
        if (longest > 2)
            ASSERT_EQ(asked, longest);
        else
            ASSERT_LE(asked, 2);
    }
}
