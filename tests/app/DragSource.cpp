// A small program of another kind than Sivlo, for the process tests: a window
// at the place given whose text is dragged away when the mouse is pressed on
// it, as a user drags a word out of another program; or, given --file, a
// file dragged away as a file manager offers it (its URL alone, as
// text/uri-list). When the drag ends it writes the action taken to standard
// output; while it goes on, "over ACTION" to standard error whenever the
// action a drop would take changes. ACTION is "copy", "move" or "none".
//
// Usage: sivlo_drag_source TEXT X Y
//        sivlo_drag_source --file PATH X Y

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <cstdio>

namespace {

const char* Name(Qt::DropAction action)
{
    return action == Qt::CopyAction ? "copy" : action == Qt::MoveAction ? "move" : "none";
}

class DragSource : public QLabel
{
public:
    DragSource(const QString& text, bool file) : QLabel(text), file_(file) { setAlignment(Qt::AlignCenter); }

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        if (file_)
            data->setUrls({QUrl::fromLocalFile(text())});
        else
            data->setText(text());
        drag->setMimeData(data);
        // What the window under the pointer would do with a drop there, as it
        // changes: a test lets go once the target has said so.
        QObject::connect(drag, &QDrag::actionChanged, [](Qt::DropAction action) {
            std::fprintf(stderr, "over %s\n", Name(action));
            std::fflush(stderr);
        });
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("%s\n", Name(action));
        std::fflush(stdout);
    }

private:
    bool file_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool file = argc == 5 && QByteArrayView(argv[1]) == "--file";
    if (argc != (file ? 5 : 4))
        return 2;
    char** rest = argv + (file ? 2 : 1);
    DragSource source(QString::fromLocal8Bit(rest[0]), file);
    source.setWindowTitle(QStringLiteral("Drag source"));
    source.setGeometry(std::atoi(rest[1]), std::atoi(rest[2]), 160, 80);
    source.show();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
