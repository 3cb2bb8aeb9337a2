// Build-time tool: turns the hand-written picture sources into the PNG files the
// programs load, and the user guide's HTML into PDF. It runs during the build
// (offscreen, no display needed) so every picture and guide is made from the
// sources in the repository and rebuilt when a source changes.
//
//   render_assets svg IN.svg OUT.png WIDTH HEIGHT [normal|over|down]
//   render_assets pdf IN.html OUT.pdf [STYLE.css] [NAME=PICTURE.png|.svg ...]
//   render_assets sheet OUT.png [--zoom N] PICTURE.png ...
//
// Button states are derived from one source so the three pictures of a button
// always match: "over" is lighter with a warm glow, "down" darker and pressed
// one pixel down and to the right.

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStringList>
#include <QSvgRenderer>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string Text(const QString& s) {
    return s.toStdString();
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Failure("cannot read " + Text(path));
    }
    return file.readAll();
}

// Writes through a temporary file so an interrupted build leaves no half picture.
void SaveImage(const QImage& image, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        throw Failure("cannot write " + Text(path));
    }
}

int ParseSize(const QString& text) {
    bool ok = false;
    int value = text.toInt(&ok);
    if (!ok || value < 1 || value > 4096) {
        throw Failure("bad picture size " + Text(text));
    }
    return value;
}

QImage RenderSvg(const QString& path, QSize size) {
    QSvgRenderer renderer(ReadAll(path));
    if (!renderer.isValid()) {
        throw Failure("not a valid SVG picture: " + Text(path));
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image;
}

// Moves every colour channel toward white (amount > 0) or black (amount < 0).
QImage Shade(const QImage& source, double amount) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            QRgb c = line[x];
            auto shade = [amount](int v) {
                double out = amount > 0 ? v + (255 - v) * amount : v * (1 + amount);
                return std::clamp(static_cast<int>(out + 0.5), 0, 255);
            };
            line[x] = qRgba(shade(qRed(c)), shade(qGreen(c)), shade(qBlue(c)), qAlpha(c));
        }
    }
    return image;
}

// A soft halo in the given colour around the picture's opaque parts.
QImage Glow(const QImage& source, QColor colour, int radius) {
    const int w = source.width();
    const int h = source.height();
    std::vector<int> alpha(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            alpha[static_cast<std::size_t>(y * w + x)] = qAlpha(source.pixel(x, y));
        }
    }
    // Two box blurs come close enough to a Gaussian for a few pixels.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<int> blurred(alpha.size());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                int count = 0;
                for (int dy = -radius; dy <= radius; ++dy) {
                    for (int dx = -radius; dx <= radius; ++dx) {
                        int sx = x + dx;
                        int sy = y + dy;
                        if (sx >= 0 && sy >= 0 && sx < w && sy < h) {
                            sum += alpha[static_cast<std::size_t>(sy * w + sx)];
                        }
                        ++count;
                    }
                }
                blurred[static_cast<std::size_t>(y * w + x)] = sum / count;
            }
        }
        alpha.swap(blurred);
    }
    QImage halo(source.size(), QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int a = std::min(255, alpha[static_cast<std::size_t>(y * w + x)] * 2);
            halo.setPixel(x, y, qRgba(colour.red(), colour.green(), colour.blue(), a));
        }
    }
    return halo;
}

QImage ButtonState(const QImage& face, const QString& state) {
    if (state == "normal") {
        return face;
    }
    QImage out(face.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    if (state == "over") {
        painter.drawImage(0, 0, Glow(face, QColor(0xF0, 0x8A, 0x3C), 2));
        painter.drawImage(0, 0, Shade(face, 0.16));
    } else if (state == "down") {
        painter.drawImage(1, 1, Shade(face, -0.25));
    } else {
        throw Failure("unknown button state " + Text(state));
    }
    painter.end();
    return out;
}

int RenderSvgCommand(const QStringList& args) {
    if (args.size() != 4 && args.size() != 5) {
        throw Failure("usage: svg IN.svg OUT.png WIDTH HEIGHT [normal|over|down]");
    }
    QImage face = RenderSvg(args[0], QSize(ParseSize(args[2]), ParseSize(args[3])));
    SaveImage(ButtonState(face, args.size() == 5 ? args[4] : QString("normal")), args[1]);
    return 0;
}

// Lays the guide out on A4 pages with a running footer (title and page number).
int RenderPdfCommand(const QStringList& args) {
    if (args.size() < 2) {
        throw Failure("usage: pdf IN.html OUT.pdf [STYLE.css] [NAME=PICTURE.png|.svg ...]");
    }
    const QString html = QString::fromUtf8(ReadAll(args[0]));
    QString temp_pdf = args[1] + ".part";

    {
        QPdfWriter writer(temp_pdf);
        writer.setResolution(300);
        writer.setCreator("Dustline Mod Manager");
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(18, 16, 18, 14), QPageLayout::Millimeter));
        const QRect paint = writer.pageLayout().paintRectPixels(writer.resolution());
        const int footer_height = writer.resolution() / 3; // a third of an inch
        const QSizeF body(paint.width(), paint.height() - footer_height);

        QTextDocument doc;
        doc.documentLayout()->setPaintDevice(&writer);
        QFont font("DejaVu Sans", 10);
        // Any letter spacing turns ligatures off: "fi" stays two letters, so
        // searching and copying the text finds "files" as it was written.
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
        doc.setDefaultFont(font);
        for (int i = 2; i < args.size(); ++i) {
            if (args[i].endsWith(".css")) {
                doc.setDefaultStyleSheet(QString::fromUtf8(ReadAll(args[i])));
                continue;
            }
            const QString name = args[i].section('=', 0, 0);
            const QString file = args[i].section('=', 1);
            if (name.isEmpty()) {
                throw Failure("a picture needs a name: " + Text(args[i]));
            }
            // Pictures span the text width; the guide names them without sizes. SVG
            // sources are drawn at the printer's resolution so they stay sharp.
            QImage picture;
            if (file.endsWith(".svg")) {
                const QSize natural = QSvgRenderer(ReadAll(file)).defaultSize();
                if (natural.isEmpty()) {
                    throw Failure("cannot load picture " + Text(args[i]));
                }
                const int width = static_cast<int>(body.width());
                picture = RenderSvg(file, QSize(width, width * natural.height() / natural.width()));
            } else {
                picture = QImage(file);
                if (picture.isNull()) {
                    throw Failure("cannot load picture " + Text(args[i]));
                }
                picture =
                    picture.scaledToWidth(static_cast<int>(body.width()), Qt::SmoothTransformation);
            }
            // The layout enlarges pictures by the printer's resolution over the screen's;
            // the ratio keeps them at their real pixel size instead.
            picture.setDevicePixelRatio(writer.logicalDpiX() / 96.0);
            doc.addResource(QTextDocument::ImageResource, QUrl(name), picture);
        }
        doc.setHtml(html);
        // The guide's <title> names the PDF and runs in its footer.
        const QString title = doc.metaInformation(QTextDocument::DocumentTitle);
        if (title.isEmpty()) {
            throw Failure("the guide has no <title>: " + Text(args[0]));
        }
        writer.setTitle(title);
        QTextFrameFormat root = doc.rootFrame()->frameFormat();
        root.setMargin(0);
        doc.rootFrame()->setFrameFormat(root);
        doc.setPageSize(body);

        QPainter painter(&writer);
        const int pages = doc.pageCount();
        QFont footer_font("DejaVu Sans", 8);
        for (int page = 0; page < pages; ++page) {
            if (page > 0) {
                writer.newPage();
            }
            painter.save();
            painter.translate(0, -page * body.height());
            doc.drawContents(&painter, QRectF(QPointF(0, page * body.height()), body));
            painter.restore();

            const QRectF footer(0, body.height(), body.width(), footer_height);
            painter.setPen(QPen(QColor(0xC8, 0x55, 0x2B), writer.resolution() / 150.0));
            painter.drawLine(footer.topLeft() + QPointF(0, footer_height / 3.0),
                             footer.topRight() + QPointF(0, footer_height / 3.0));
            painter.setFont(footer_font);
            painter.setPen(QColor(0x4A, 0x55, 0x5E));
            painter.drawText(footer, Qt::AlignLeft | Qt::AlignBottom, title);
            painter.drawText(footer, Qt::AlignRight | Qt::AlignBottom,
                             QString("%1 / %2").arg(page + 1).arg(pages));
        }
        if (!painter.end()) {
            throw Failure("cannot write " + Text(args[1]));
        }
    }
    QFile::remove(args[1]);
    if (!QFile::rename(temp_pdf, args[1])) {
        QFile::remove(temp_pdf);
        throw Failure("cannot write " + Text(args[1]));
    }
    return 0;
}

// All pictures side by side on a checkered backdrop, to review them at a glance.
int RenderSheetCommand(const QStringList& args) {
    if (args.size() < 2) {
        throw Failure("usage: sheet OUT.png [--zoom N] PICTURE.png ...");
    }
    int first = 1;
    int zoom = 1;
    if (args[1] == "--zoom" && args.size() > 3) {
        zoom = ParseSize(args[2]);
        first = 3;
    }
    std::vector<QImage> pictures;
    for (int i = first; i < args.size(); ++i) {
        QImage picture(args[i]);
        if (picture.isNull()) {
            throw Failure("cannot load picture " + Text(args[i]));
        }
        // Enlarged pixel for pixel, to judge the small pictures as they are.
        pictures.push_back(picture.scaled(picture.size() * zoom));
    }
    const int width = 640 * std::min(zoom, 2);
    const int gap = 8;
    int x = gap;
    int y = gap;
    int row_height = 0;
    std::vector<QPoint> places;
    for (const QImage& picture : pictures) {
        if (x + picture.width() + gap > width && x > gap) {
            x = gap;
            y += row_height + gap;
            row_height = 0;
        }
        places.emplace_back(x, y);
        x += picture.width() + gap;
        row_height = std::max(row_height, picture.height());
    }
    QImage sheet(width, y + row_height + gap, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&sheet);
    for (int ty = 0; ty < sheet.height(); ty += 8) {
        for (int tx = 0; tx < width; tx += 8) {
            painter.fillRect(tx, ty, 8, 8,
                             ((tx + ty) / 8) % 2 ? QColor(0xEE, 0xEE, 0xEE)
                                                 : QColor(0xFF, 0xFF, 0xFF));
        }
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        painter.drawImage(places[i], pictures[i]);
    }
    painter.end();
    SaveImage(sheet, args[0]);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Rendering needs no display; the build may run where there is none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    try {
        if (args.isEmpty()) {
            throw Failure("usage: render_assets svg|pdf|sheet ...");
        }
        const QString command = args.takeFirst();
        if (command == "svg") {
            return RenderSvgCommand(args);
        }
        if (command == "pdf") {
            return RenderPdfCommand(args);
        }
        if (command == "sheet") {
            return RenderSheetCommand(args);
        }
        throw Failure("unknown command " + Text(command));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render_assets: %s\n", e.what());
        return 1;
    }
}
