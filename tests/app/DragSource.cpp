// A small program of another kind than Sivlo, for the process tests: a window
// at the place given whose text is dragged away when the mouse is pressed on
// it, as a user drags a word out of another program; or, given --file, a
// file dragged away as a file manager offers it (its URL alone, as
// text/uri-list). It tells on standard output, one line each, what a user
// sees: "ready" once it shows, "dragging" once the press has started the
// drag, "over copy" (or "over none"...) each time the window under the
// pointer changes its answer, and when the drag ends the action taken
// ("copy", "move" or "none"), so that a test lets go only once the target
// has taken the drag.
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
#include <cstring>
#include <string>

namespace {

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
        QObject::connect(drag, &QDrag::actionChanged,
                         [](Qt::DropAction action) { Say("over " + Name(action)); });
        Say("dragging");
        Say(Name(drag->exec(Qt::CopyAction)));
    }

private:
    static std::string Name(Qt::DropAction action)
    {
        return action == Qt::CopyAction ? "copy" : action == Qt::MoveAction ? "move" : "none";
    }

    static void Say(const std::string& line)
    {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    bool file_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool file = argc == 5 && std::strcmp(argv[1], "--file") == 0;
    if (argc != (file ? 5 : 4))
        return 2;
    const int first = file ? 2 : 1;
    DragSource source(QString::fromLocal8Bit(argv[first]), file);
    source.setWindowTitle(QStringLiteral("Drag source"));
    source.setGeometry(std::atoi(argv[first + 1]), std::atoi(argv[first + 2]), 160, 80);
    source.show();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
