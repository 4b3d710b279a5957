// A small program of another kind than Sivlo, for the process tests: a window
// at the place given whose text is dragged away when the mouse is pressed on
// it, as a user drags a word out of another program. When the drag ends it
// writes the action taken ("copy", "move" or "none") to standard output.
//
// Usage: sivlo_drag_source TEXT X Y

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>

#include <cstdio>

namespace {

class DragSource : public QLabel
{
public:
    explicit DragSource(const QString& text) : QLabel(text) { setAlignment(Qt::AlignCenter); }

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setText(text());
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("%s\n", action == Qt::CopyAction ? "copy" : action == Qt::MoveAction ? "move" : "none");
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 4)
        return 2;
    DragSource source(QString::fromLocal8Bit(argv[1]));
    source.setWindowTitle(QStringLiteral("Drag source"));
    source.setGeometry(std::atoi(argv[2]), std::atoi(argv[3]), 160, 80);
    source.show();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
