// The chart area's drawing objects: placing one with a press, drag and release, the note's text,
// grabbing a point and moving it, and the highlight the drawing-objects dialog asks for.
#include "widgets/chart/chart_area_model.h"

namespace {

// Milliseconds, counted from the latest highlight request.
constexpr int highlightMs = 2000;

} // namespace

// Changing the tool also abandons a drawing in progress, because both of its points are cleared.
// Nothing is saved here, so callers that want the change stored save afterwards.
void ChartAreaModel::_chooseDrawTool(const QString &tool)
{
    _drawTool = tool;
    _drawStart.reset();
    _drawEnd.reset();
    _changed();
}

// A set start point is what marks a drawing as in progress for the move and finish steps. Both
// ends begin at the press.
void ChartAreaModel::startDrawing(QPointF canvasPos)
{
    _drawStart = canvasPos;
    _drawEnd = canvasPos;
    _changed();
}

void ChartAreaModel::moveDrawing(QPointF canvasPos)
{
    if (!_drawStart || _drawTool == QLatin1String("none"))
        return;
    _drawEnd = canvasPos;
    _changed();
}

// The object ends at the release point passed in, not at the last moved point.
void ChartAreaModel::_finishDrawing(QPointF release)
{
    if (!_drawStart)
        return;
    // Copied before the tool reset clears it. Symbol and period are taken here too, so a note
    // whose text arrives after a tab switch still belongs to the chart it was begun on.
    const QPointF start = *_drawStart;
    const QString symbol = activeSymbol();
    const QString period = activePeriod();
    if (_drawTool == QLatin1String("note")) {
        _promptNoteText(start, symbol, period); // the drawing stays in progress meanwhile
        return;
    }
    _drawObjects.push_back(DrawObjects::placed(_drawTool, start, release, symbol, period));
    DrawObjects::identify(_drawObjects);
    _chooseDrawTool(QStringLiteral("none"));
    _saveAutoState();
}

void ChartAreaModel::_promptNoteText(QPointF start, const QString &symbol, const QString &period)
{
    emit noteTextRequested(start, symbol, period);
}

// A missing text and one of blanks only, such as "  ", both add nothing and save nothing, yet
// still end the drawing.
void ChartAreaModel::_noteEntered(QPointF start, const QString &symbol, const QString &period,
                                  const std::optional<QString> &text)
{
    if (!isLive())
        return;
    const QString note = text ? text->trimmed() : QString();
    if (!note.isEmpty()) {
        _drawObjects.push_back(DrawObjects::noteRecord(start, note, symbol, period));
        DrawObjects::identify(_drawObjects);
    }
    _chooseDrawTool(QStringLiteral("none"));
    if (!note.isEmpty())
        _saveAutoState();
}

std::optional<DrawObjects::Hit> ChartAreaModel::_hitTestDrawObject(QPointF p) const
{
    return DrawObjects::hitTest(_drawObjects, p, activeSymbol(), activePeriod());
}

// False means no object of the active symbol and period was hit, and the drag state is left as it
// was.
bool ChartAreaModel::startPointDrag(QPointF canvasPos)
{
    const auto hit = _hitTestDrawObject(canvasPos);
    if (!hit)
        return false;
    _dragIndex = hit->index;
    _dragHandle = hit->handle;
    _changed();
    return true;
}

void ChartAreaModel::movePointDrag(QPointF canvasPos)
{
    // The list may have changed under the drag; an object that is gone or of another tab stays.
    if (!dragging() || *_dragIndex < 0 || *_dragIndex >= int(_drawObjects.size()))
        return;
    Json &record = _drawObjects[std::size_t(*_dragIndex)];
    if (!DrawObjects::belongsTo(record, activeSymbol(), activePeriod()))
        return;
    // The handle is the record's own key for the grabbed point, so only that point is replaced.
    // Saving waits for the end of the drag, not each move.
    record[JsonText::toStd(_dragHandle)] = DrawObjects::pointJson(canvasPos);
    _changed();
}

void ChartAreaModel::endPointDrag()
{
    _dragIndex.reset();
    _dragHandle.clear();
    _changed();
    _saveAutoState();
}

void ChartAreaModel::_highlightDrawObject(const Json &record)
{
    _highlightTimer.stop();
    _highlightedObject = record;
    _changed();
    _highlightTimer.start(highlightMs); // restarted by each new highlight
}

void ChartAreaModel::_endHighlight()
{
    if (!isLive())
        return;
    _highlightedObject.reset();
    _changed();
}

// Hands out the live list, not a copy. Whoever changes it must call _drawObjectsEdited afterwards,
// or the change is neither announced nor saved.
Json &ChartAreaModel::_editableDrawObjects()
{
    DrawObjects::identify(_drawObjects);
    return _drawObjects;
}

void ChartAreaModel::_drawObjectsEdited()
{
    _changed();
    _saveAutoState();
}
