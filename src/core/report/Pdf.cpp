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
#include <set>

namespace {

// The picture's object in the document: the SVG it draws and its size in the
// layout's units.
constexpr int Picture_Object = QTextFormat::UserObject + 1;
constexpr int Picture_Svg = QTextFormat::UserProperty + 1;
constexpr qreal Picture_Max_Pixels = 4000;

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

// How many of the layout's units one unit of a format's margin or padding
// takes: Qt scales them from the screen's resolution to the page's.
qreal Format_Scale(QPaintDevice *device) {
    QTextDocument probe;
    probe.documentLayout()->setPaintDevice(device);
    probe.setDocumentMargin(0);
    QTextCursor cursor(&probe);
    QTextBlockFormat spaced;
    spaced.setTopMargin(100);
    cursor.insertBlock(spaced);
    probe.setPageSize(QSizeF(1000, 1e7));
    const QAbstractTextDocumentLayout *layout = probe.documentLayout();
    return (layout->blockBoundingRect(probe.lastBlock()).top() -
            layout->blockBoundingRect(probe.firstBlock()).bottom()) /
           100;
}

// Where the text lines of a table row stand in the document: the top of the
// first and the bottom of the last, over all its cells and what they hold, and
// the height of the lowest first line of a cell.
struct TRow_Extent {
    qreal Top = HUGE_VAL;
    qreal Bottom = -HUGE_VAL;
    qreal First_Line = HUGE_VAL;
};

TRow_Extent Row_Extent(const QTextDocument &document, QTextTable *table, int row) {
    const QAbstractTextDocumentLayout *layout = document.documentLayout();
    TRow_Extent extent;
    for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(row, c);
        if (cell.row() != row || cell.column() != c) continue; // spanned from elsewhere
        const QTextBlock last = document.findBlock(cell.lastPosition());
        bool first = true;
        for (QTextBlock b = document.findBlock(cell.firstPosition()); b.isValid(); b = b.next()) {
            const qreal y = layout->blockBoundingRect(b).top();
            // An empty block (one Qt keeps after a nested table) shows nothing.
            for (int i = 0; b.length() > 1 && i < b.layout()->lineCount(); ++i) {
                const QTextLine line = b.layout()->lineAt(i);
                extent.Top = std::min(extent.Top, y + line.y());
                extent.Bottom = std::max(extent.Bottom, y + line.y() + line.height());
                if (first) extent.First_Line = std::min(extent.First_Line, line.height());
                first = false;
            }
            if (b == last) break;
        }
    }
    return extent;
}

// The rows Qt repeats at the top of each page a table runs over.
int Header_Rows(const QTextTable *table) {
    return std::max(0, std::min(table->format().headerRowCount(), table->rows() - 1));
}

void Collect_Tables(QTextFrame *frame, QList<QTextTable *> &tables) {
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child)) tables.append(table);
        Collect_Tables(child, tables);
    }
}

// Qt's layout breaks a row between two pages wherever its cells' lines reach
// the foot, and moves it whole to the next page only when no cell's first line
// fits. So each row whose lines stand on two pages and would fit on one (below
// the header Qt repeats) is pushed: the row above grows until the row's first
// lines reach half a line past the page's end, or, for the table's first rows,
// the table starts a new page (with the heading before it). The row above
// grows by its cells' bottom padding, which Qt also keeps clear of the page's
// foot for their own lines: half a line short of the end leaves them room.
// The topmost such row goes first, as it moves all below it; each row is
// pushed once, so the passes end.
void Keep_Rows_Whole(QTextDocument &document, qreal formatScale) {
    const qreal page = document.pageSize().height();
    std::set<std::pair<int, int>> pushed; // (table's first position, row)
    for (;;) {
        QList<QTextTable *> tables;
        Collect_Tables(document.rootFrame(), tables);
        QTextTable *splitTable = nullptr;
        int splitRow = 0;
        TRow_Extent split;
        for (QTextTable *table : tables) {
            const int header = Header_Rows(table);
            const qreal headerHeight =
                header > 0
                    ? Row_Extent(document, table, header).Top - Row_Extent(document, table, 0).Top
                    : 0;
            for (int r = 0; r < table->rows(); ++r) {
                const TRow_Extent row = Row_Extent(document, table, r);
                if (row.Top >= split.Top ||
                    std::floor(row.Top / page) == std::floor(row.Bottom / page) ||
                    row.Bottom - row.Top > page - headerHeight ||
                    pushed.count({table->firstPosition(), r}))
                    continue;
                splitTable = table;
                splitRow = r;
                split = row;
            }
        }
        if (!splitTable) return;
        QTextTable *const table = splitTable;
        pushed.insert({table->firstPosition(), splitRow});
        if (splitRow <= Header_Rows(table)) {
            QTextBlock heading = document.findBlock(table->firstPosition() - 1);
            if (heading.isValid() && heading.blockFormat().headingLevel() > 0 &&
                document.frameAt(heading.position()) == table->parentFrame()) {
                QTextBlockFormat format;
                format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                QTextCursor(heading).mergeBlockFormat(format);
            } else {
                QTextTableFormat format = table->format();
                format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                table->setFormat(format);
            }
            continue;
        }
        const qreal room =
            (std::floor(split.Top / page) + 1) * page - split.Top - split.First_Line + 1;
        // One layout for the whole row's change, not one per cell.
        QTextCursor edit(&document);
        edit.beginEditBlock();
        for (int c = 0; c < table->columns(); ++c) {
            QTextTableCell cell = table->cellAt(splitRow - 1, c);
            if (cell.column() != c) continue;
            QTextTableCellFormat format = cell.format().toTableCellFormat();
            const qreal padding = format.hasProperty(QTextFormat::TableCellBottomPadding)
                                      ? format.bottomPadding()
                                      : table->format().cellPadding();
            format.setBottomPadding(padding + room / formatScale);
            cell.setFormat(format);
        }
        edit.endEditBlock();
    }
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
        document.setPageSize(QSizeF(page.width(), page.height() - footHeight));
        Keep_Rows_Whole(document, Format_Scale(&writer));

        const int pages = document.pageCount();
        const qreal height = document.pageSize().height();
        QFont footFont = font;
        footFont.setPointSizeF(7);
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (error) *error = QStringLiteral("the PDF writer cannot start");
            return false;
        }
        const QString foot = Report_Foot_Text(report);
        for (int p = 0; p < pages; ++p) {
            if (p > 0) writer.newPage();
            painter.save();
            painter.translate(0, -p * height);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = QRectF(0, p * height, page.width(), height);
            painter.setClipRect(context.clip);
            document.documentLayout()->draw(&painter, context);
            painter.restore();
            painter.setFont(footFont);
            const QRectF footRect(0, page.height() - footHeight * 0.6, page.width(),
                                  footHeight * 0.6);
            painter.drawText(footRect, Qt::AlignLeft | Qt::AlignBottom, foot);
            painter.drawText(footRect, Qt::AlignRight | Qt::AlignBottom,
                             QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages));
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
