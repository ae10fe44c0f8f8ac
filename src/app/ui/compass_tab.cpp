// The "RDF" page with Img_CDF_Compass.
#include "app/ui/compass_tab.h"

#include <QEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/compass_image.h"
#include "app/main_window.h"
#include "app/ui/telvoro_form.h"

namespace {

// Hands the compass image's mouse and size to the core.
class TCompassEvents : public QObject {
public:
    // The filter is a child of the given parent and so is destroyed with it. It keeps only a
    // reference to the core, which must outlive it.
    TCompassEvents(QObject* parent, T_MainWindow& core) : QObject(parent), core_(core) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            Img_CDF_CompassMouseDown(core_);
            break;
        case QEvent::MouseMove: {
            // The position is relative to the image, the same coordinates in which Compass.Width
            // and Compass.Height are kept. Press and release pass no position, so the core learns
            // where the pointer is only from moves.
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            Img_CDF_CompassMouseMove(core_, at.x(), at.y());
            break;
        }
        case QEvent::MouseButtonRelease:
            Img_CDF_CompassMouseUp(core_);
            break;
        default:
            break;
        }
        // The base class returns false, so the image still gets each event after the core has seen
        // it.
        return QObject::eventFilter(watched, event);
    }

private:
    T_MainWindow& core_;
};

}  // namespace

void COMPASSTAB_Build(QWidget* owner, QWidget* page, T_MainWindow& core)
{
    QVBoxLayout* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    TImageView* image = new TImageView(page, "Img_CDF_Compass", &core.Compass.Bitmap);
    image->setMouseTracking(true);  // the read-out follows the pointer without a button held
    image->setCursor(Qt::CrossCursor);
    layout->addWidget(image, 1);
    image->installEventFilter(new TCompassEvents(owner, core));
    T_MainWindow* form = &core;
    QObject::connect(image, &TImageView::Resized, owner, [form, image] {
        // Both sizes are stored before the redraw, so that the bitmap is drawn for the new size.
        form->Compass.Width = image->width();
        form->Compass.Height = image->height();
        RedrawCompassImage(*form);
    });
    // update() only schedules a repaint, so several changes in a row cost one paint.
    core.Hooks.CompassImageChanged = [image] { image->update(); };
}
