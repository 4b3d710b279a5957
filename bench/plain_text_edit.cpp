// plain_text_edit: Qt's own QPlainTextEdit and nothing else, in a window of
// the document window's size, showing a file. key-latency.sh sets it beside
// Sivlo so that what typing costs in Qt's text view itself (the Qt Sivlo is
// built with) can be told from what Sivlo adds to it; the other editors the
// benchmarks compare with may run on another Qt.
//
//   plain_text_edit FILE [POINTS]
//       POINTS: the font's size (default: the application's font)

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: plain_text_edit FILE [POINTS]\n", stderr);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "plain_text_edit: cannot read %s\n", argv[1]);
        return 2;
    }
    QPlainTextEdit edit;
    edit.setPlainText(QString::fromUtf8(file.readAll()));
    if (argc > 2) {
        QFont font = edit.font();
        font.setPointSizeF(std::atof(argv[2]));
        edit.setFont(font);
    }
    edit.resize(960, 864);
    edit.show();
    return app.exec();
}
