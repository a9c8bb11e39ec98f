// The commissioning report's PDF: the report's HTML laid out by QTextDocument
// on A4 landscape pages of a QPdfWriter, a foot line drawn on each page, and the
// topology picture drawn from its SVG at the page's resolution.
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
