// The commissioning report's PDF: the report's HTML laid out by QTextDocument
// on A4 landscape pages of a QPdfWriter, each table row kept whole on a page, a
// foot line drawn on each page, and the topology picture drawn from its SVG at
// the page's resolution.
#include "report/Pdf.h"

#include "report/Report.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QImageReader>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <QTextTable>

#include <cmath>

namespace {

// The picture's object in the document: the SVG it draws and its size in the
// layout's units.
constexpr int Picture_Object = QTextFormat::UserObject + 1;
constexpr int Picture_Svg = QTextFormat::UserProperty + 1;
constexpr qreal Picture_Max_Pixels = 4000;
// The height of the one page the document is laid out on before it is cut
// into pages: longer than any report, within what Qt's layout can count.
constexpr qreal Long_Page = 1e7;

class TSvg_Object : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override {
        const QTextImageFormat f = format.toImageFormat();
        return {f.width(), f.height()};
    }
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                    const QTextFormat &format) override {
        // Drawn at the page's own resolution (at most Picture_Max_Pixels wide)
        // through Qt's SVG image plugin, which is loaded only when a PDF is
        // written: the program links no SVG library for its first frame.
        QByteArray bytes = format.property(Picture_Svg).toByteArray();
        QBuffer in(&bytes);
        QImageReader reader(&in, "svg");
        const QSizeF onPage = painter->deviceTransform().mapRect(rect).size();
        const qreal scale = std::min(1.0, Picture_Max_Pixels / std::max<qreal>(1, onPage.width()));
        reader.setScaledSize((onPage * scale).toSize());
        const QImage picture = reader.read();
        if (!picture.isNull()) painter->drawImage(rect, picture);
    }
};

// Every image of the document that names a picture the report holds becomes an
// object drawn from its SVG, as wide as the page at most.
void Embed_Pictures(QTextDocument &document, const TCommissioning_Report &report, qreal pageWidth) {
    QByteArray svg = Report_Topology_Svg(report);
    QBuffer in(&svg);
    const QSize defaultSize = QImageReader(&in, "svg").size();
    const QSizeF natural = defaultSize.isEmpty() ? QSizeF(800, 400) : QSizeF(defaultSize);
    const qreal width = std::min(pageWidth, natural.width() * pageWidth / 1000.0);
    const QSizeF size(width, width * natural.height() / natural.width());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextImageFormat image = fragment.charFormat().toImageFormat();
            if (!image.isValid() || image.name() != QLatin1String(Report_Topology_Name)) continue;
            QTextImageFormat object = image;
            object.setObjectType(Picture_Object);
            object.setProperty(Picture_Svg, svg);
            object.setWidth(size.width());
            object.setHeight(size.height());
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(object);
        }
    }
}

// How many of the layout's units one unit of a format's border or padding
// takes: Qt scales them from the screen's resolution to the page's.
qreal Format_Scale(QPaintDevice *device) {
    QTextDocument probe;
    probe.documentLayout()->setPaintDevice(device);
    probe.setDocumentMargin(0);
    QTextCursor cursor(&probe);
    QTextBlockFormat spaced;
    spaced.setTopMargin(100);
    cursor.insertBlock(spaced);
    probe.setPageSize(QSizeF(1000, Long_Page));
    const QAbstractTextDocumentLayout *layout = probe.documentLayout();
    return (layout->blockBoundingRect(probe.lastBlock()).top() -
            layout->blockBoundingRect(probe.firstBlock()).bottom()) /
           100;
}

// A stretch of the laid-out document no page may end inside: a text line, a
// table row from its top border to its last line, a heading with the line
// after it or with its table's first row, a short table. A page that ends at a row's top also draws
// its border (Overlap), which then closes the row above.
struct TSpan {
    qreal Top = HUGE_VAL;
    qreal Bottom = -HUGE_VAL;
    qreal Overlap = 0;
};

// A table's header rows, which the top of each page its body runs over shows.
struct THeader {
    QRectF Rows;
    qreal Body_Top; // where its body starts
    qreal Bottom;   // the end of its last row
};

// A page: the stretch of the long page it shows, below the headers it repeats.
struct TPage {
    qreal Top;
    qreal Bottom;
    QList<int> Headers;
};

// The text lines of a table row: the top of the first and the bottom of the
// last, over all its cells and what they hold.
TSpan Row_Lines(const QTextDocument &document, QTextTable *table, int row) {
    const QAbstractTextDocumentLayout *layout = document.documentLayout();
    TSpan lines;
    for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(row, c);
        if (cell.row() != row || cell.column() != c) continue; // spanned from elsewhere
        const QTextBlock last = document.findBlock(cell.lastPosition());
        for (QTextBlock b = document.findBlock(cell.firstPosition()); b.isValid(); b = b.next()) {
            const qreal y = layout->blockBoundingRect(b).top();
            for (int i = 0; i < b.layout()->lineCount(); ++i) {
                const QTextLine line = b.layout()->lineAt(i);
                lines.Top = std::min(lines.Top, y + line.y());
                lines.Bottom = std::max(lines.Bottom, y + line.y() + line.height());
            }
            if (b == last) break;
        }
    }
    return lines;
}

void Collect_Tables(QTextFrame *frame, QList<QTextTable *> &tables) {
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child)) tables.append(table);
        Collect_Tables(child, tables);
    }
}

// The document laid out as one long page, cut into pages of `height` between
// spans: every row that fits on a page stays whole (a taller one is cut
// between its lines), a heading stays with its next line (and with the first
// row of the table it introduces), a short table stays whole, and a page that
// starts inside a table's body first shows that table's header rows. Qt's own
// page breaks would cut a row wherever its cells' lines reach the page's foot.
QList<TPage> Cut_Pages(const QTextDocument &document, qreal height, qreal formatScale,
                       QList<THeader> &headers) {
    const QAbstractTextDocumentLayout *layout = document.documentLayout();
    QList<TSpan> spans;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const qreal y = layout->blockBoundingRect(b).top();
        for (int i = 0; i < b.layout()->lineCount(); ++i) {
            const QTextLine line = b.layout()->lineAt(i);
            spans.append({y + line.y(), y + line.y() + line.height()});
        }
        const QTextBlock next = b.next();
        if (b.blockFormat().headingLevel() > 0 && b.layout()->lineCount() && next.isValid() &&
            next.layout()->lineCount())
            spans.append({y + b.layout()->lineAt(0).y(), layout->blockBoundingRect(next).top() +
                                                             next.layout()->lineAt(0).y() +
                                                             next.layout()->lineAt(0).height()});
    }
    QList<QTextTable *> tables;
    Collect_Tables(document.rootFrame(), tables);
    headers.clear();
    for (QTextTable *table : tables) {
        const QTextTableFormat format = table->format();
        const qreal border = format.border() * formatScale;
        // A row's top border stands above its first line by the border and
        // the cell's top padding.
        const auto rowTop = [&](int r, const TSpan &lines) {
            const QTextTableCell cell = table->cellAt(r, 0);
            const QTextTableCellFormat f = cell.format().toTableCellFormat();
            const qreal padding = f.hasProperty(QTextFormat::TableCellTopPadding)
                                      ? f.topPadding()
                                      : format.cellPadding();
            return lines.Top - padding * formatScale - border;
        };
        const int headerRows = std::max(0, std::min(format.headerRowCount(), table->rows() - 1));
        QList<TSpan> rows;
        for (int row = 0; row < table->rows(); ++row)
            rows.append(Row_Lines(document, table, row));
        const qreal top = rowTop(0, rows.first());
        const qreal bottom = rows.last().Bottom;
        qreal headerHeight = 0;
        int r = 0;
        if (headerRows > 0) {
            const TSpan &body = rows.at(headerRows);
            const qreal bodyTop = rowTop(headerRows, body);
            const QRectF frame = layout->frameBoundingRect(table);
            headers.append({QRectF(frame.left(), top, frame.width(), bodyTop + border - top),
                            bodyTop, bottom});
            headerHeight = bodyTop + border - top;
            // The header and the first row go together.
            spans.append({top, body.Bottom, border});
            r = headerRows + 1;
        }
        // A short table (a quarter of a page at most, as the sign-off's) stays
        // whole; the heading a table follows (with at most one paragraph
        // between) stays with its first row, or with all of a short one.
        const bool shortTable = bottom - top <= height / 4;
        qreal keepTop = shortTable ? top : HUGE_VAL;
        QTextBlock heading = document.findBlock(table->firstPosition() - 1);
        for (int k = 0; k < 2 && heading.isValid() && heading.blockFormat().headingLevel() == 0;
             ++k)
            heading = heading.previous();
        if (heading.isValid() && heading.blockFormat().headingLevel() > 0 &&
            heading.layout()->lineCount() &&
            QTextCursor(heading).currentFrame() == table->parentFrame())
            keepTop = layout->blockBoundingRect(heading).top() + heading.layout()->lineAt(0).y();
        if (keepTop < top || shortTable)
            spans.append({keepTop, shortTable ? bottom : rows.at(headerRows).Bottom});
        for (; r < table->rows(); ++r) {
            const TSpan &lines = rows.at(r);
            const qreal rowStart = rowTop(r, lines);
            if (lines.Bottom - rowStart <= height - headerHeight)
                spans.append({rowStart, lines.Bottom, border});
        }
    }

    qreal end = 0;
    for (const TSpan &s : spans)
        end = std::max(end, s.Bottom);
    QList<TPage> pages;
    qreal top = 0;
    while (pages.isEmpty() || top < end) {
        TPage page{top, 0, {}};
        qreal room = height;
        for (int h = 0; h < headers.size(); ++h) {
            if (headers.at(h).Body_Top < top && top < headers.at(h).Bottom) {
                page.Headers.append(h);
                room -= headers.at(h).Rows.height();
            }
        }
        // The page ends where no span that starts on it and fits on a page
        // runs past; a span taller than a page is cut.
        page.Bottom = top + std::max(room, height / 4);
        qreal overlap = 0;
        for (bool moved = true; moved;) {
            moved = false;
            for (const TSpan &s : spans) {
                if (s.Top > top && s.Top < page.Bottom && s.Bottom > page.Bottom &&
                    s.Bottom - s.Top <= room) {
                    page.Bottom = s.Top;
                    overlap = s.Overlap;
                    moved = true;
                }
            }
        }
        top = page.Bottom;
        page.Bottom += overlap;
        pages.append(page);
    }
    return pages;
}

} // namespace

bool Report_Pdf(const TCommissioning_Report &report, QByteArray *pdf, QString *error) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(Report_Title_Text(report));
        writer.setCreator(QLatin1String(Report_Pdf_Creator));
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                         QMarginsF(9, 10, 9, 6), QPageLayout::Millimeter));
        const QRect page = writer.pageLayout().paintRectPixels(writer.resolution());
        // The foot line takes the last few millimetres of the printable area.
        const qreal mm = writer.resolution() / 25.4;
        const qreal footHeight = 6 * mm;

        QTextDocument document;
        document.documentLayout()->setPaintDevice(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(7.5);
        font.setHintingPreference(QFont::PreferNoHinting);
        document.setDefaultFont(font);
        document.setDocumentMargin(0);
        TSvg_Object pictures;
        document.documentLayout()->registerHandler(Picture_Object, &pictures);
        document.setHtml(QString::fromUtf8(Report_Html(report, TReport_Layout::Text_Document)));
        Embed_Pictures(document, report, page.width());
        // One long page: the pages are cut from it below.
        document.setPageSize(QSizeF(page.width(), Long_Page));
        QList<THeader> headers;
        const QList<TPage> pages =
            Cut_Pages(document, page.height() - footHeight, Format_Scale(&writer), headers);

        QFont footFont = font;
        footFont.setPointSizeF(7);
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (error) *error = QStringLiteral("the PDF writer cannot start");
            return false;
        }
        const QString foot = Report_Foot_Text(report);
        // The stretch `from` of the document drawn at `y` of the page.
        const auto draw = [&](const QRectF &from, qreal y) {
            painter.save();
            painter.translate(0, y - from.top());
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = from;
            painter.setClipRect(context.clip);
            document.documentLayout()->draw(&painter, context);
            painter.restore();
        };
        for (int p = 0; p < pages.size(); ++p) {
            if (p > 0) writer.newPage();
            const TPage &cut = pages.at(p);
            qreal y = 0;
            for (const int h : cut.Headers) {
                draw(headers.at(h).Rows, y);
                y += headers.at(h).Rows.height();
            }
            draw(QRectF(0, cut.Top, page.width(), cut.Bottom - cut.Top), y);
            painter.setFont(footFont);
            const QRectF footRect(0, page.height() - footHeight * 0.6, page.width(),
                                  footHeight * 0.6);
            painter.drawText(footRect, Qt::AlignLeft | Qt::AlignBottom, foot);
            painter.drawText(footRect, Qt::AlignRight | Qt::AlignBottom,
                             QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages.size()));
        }
        if (!painter.end()) {
            if (error) *error = QStringLiteral("the PDF writer cannot finish");
            return false;
        }
    }
    *pdf = buffer.data();
    return true;
}

#include "Pdf.moc"
