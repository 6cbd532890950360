// Paints the console's pictures and icon at build time, so the repository holds no opaque images.
// Usage: dessiner_ressources <output directory> <logo font file>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <cstdio>

namespace {

// Painting functions build each picture in memory as a QImage, and main writes them out as PNG
// files under the output directory. The gear and motor helpers instead draw on a painter owned by
// their caller, who also sets its opacity and, for the gears, the pen and brush. One rotating
// arrow serves both as a picture and as the source of the icons, which icone scales and
// ecrire_icone packs into a single ICO. The QGuiApplication must exist before the font is loaded
// and text is drawn. A failed write travels back as false and ends up in the exit code.
const QColor BLEU_NUIT(0x12, 0x1b, 0x2b);
const QColor BLEU_ACIER(0x36, 0x53, 0x7e);
const QColor BLEU_CLAIR(0x44, 0x88, 0xff);

// The format is named explicitly, so the file suffix plays no part in the encoding. Failure is
// reported here with the path, which leaves callers only the boolean to combine.
bool enregistrer(const QImage& image, const QString& chemin)
{
    if (!image.save(chemin, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(chemin));
        return false;
    }
    return true;
}

// Draws with the pen and brush already set on the painter. The angle is in degrees and turns the
// whole wheel.
void dessiner_engrenage(QPainter& p, QPointF centre, qreal rayon, int dents, qreal angle)
{
    QPainterPath contour;
    const qreal creux = rayon * 0.82;
    // Four points make one tooth: root, tip, tip, root. With 14 teeth that is 56 points about 6.4
    // degrees apart, and a radius of 170 gives roots at 139.4.
    for (int i = 0; i < dents * 4; ++i) {
        const qreal a = qDegreesToRadians(angle) + i * M_PI / (dents * 2);
        const qreal r = (i % 4 == 1 || i % 4 == 2) ? rayon : creux;
        const QPointF point(centre.x() + r * qCos(a), centre.y() + r * qSin(a));
        // The first point must be a move, or the outline would start with a stray line from the
        // path's origin.
        i == 0 ? contour.moveTo(point) : contour.lineTo(point);
    }
    contour.closeSubpath();
    // The hub is a second subpath, so under the path's default odd-even rule a brush would leave
    // it as a hole.
    contour.addEllipse(centre, rayon * 0.3, rayon * 0.3);
    p.drawPath(contour);
}

// A side view of an electric motor: finned body, end bell, shaft and terminal box.
void dessiner_moteur(QPainter& p, QRectF corps)
{
    // The gradient is fixed to the body's coordinates, not to the shape being filled. The end bell
    // reuses it and its shading lines up with the body; the terminal box, almost wholly above the
    // body, takes mostly the first colour.
    QLinearGradient metal(corps.topLeft(), corps.bottomLeft());
    metal.setColorAt(0, QColor(0x5a, 0x6f, 0x8e));
    metal.setColorAt(0.45, QColor(0xb8, 0xc6, 0xd8));
    metal.setColorAt(1, QColor(0x2a, 0x36, 0x4a));
    p.setPen(QPen(QColor(0x1a, 0x24, 0x36), 3));
    p.setBrush(metal);
    p.drawRoundedRect(corps, 30, 30);

    p.setPen(QPen(QColor(0x2a, 0x36, 0x4a, 200), 4));
    // Fins stay clear of the rounded corners. A body 422.4 wide gets 13 of them, at offsets 40 to
    // 376.
    for (qreal x = corps.left() + 40; x < corps.right() - 30; x += 28)
        p.drawLine(QPointF(x, corps.top() + 12), QPointF(x, corps.bottom() - 12));

    // Starts 10 pixels inside the body so no gap shows. The offset of 0.12 and height of 0.76
    // centre it vertically, since 0.12 + 0.76 + 0.12 = 1.
    const QRectF cloche(corps.right() - 10, corps.top() + corps.height() * 0.12, corps.width() * 0.16,
                        corps.height() * 0.76);
    p.setPen(QPen(QColor(0x1a, 0x24, 0x36), 3));
    p.setBrush(metal);
    p.drawRoundedRect(cloche, 20, 20);

    const QRectF arbre(cloche.right() - 4, corps.center().y() - corps.height() * 0.07, corps.width() * 0.22,
                       corps.height() * 0.14);
    QLinearGradient acier(arbre.topLeft(), arbre.bottomLeft());
    acier.setColorAt(0, QColor(0x90, 0x98, 0xa8));
    acier.setColorAt(0.5, QColor(0xf0, 0xf4, 0xfa));
    acier.setColorAt(1, QColor(0x60, 0x68, 0x78));
    p.setBrush(acier);
    p.drawRect(arbre);

    // The box is 0.24 of the body height tall but starts only 0.22 above it, so its foot overlaps
    // the body by 0.02.
    const QRectF boite(corps.left() + corps.width() * 0.35, corps.top() - corps.height() * 0.22,
                       corps.width() * 0.28, corps.height() * 0.24);
    p.setBrush(metal);
    p.drawRoundedRect(boite, 8, 8);
}

QImage fond(QSize taille)
{
    QImage image(taille, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ciel(0, 0, taille.width(), taille.height());
    ciel.setColorAt(0, QColor(0x0b, 0x10, 0x1c));
    ciel.setColorAt(0.55, BLEU_NUIT);
    ciel.setColorAt(1, QColor(0x1d, 0x2f, 0x4d));
    // The image starts with undefined pixels; this opaque fill covers them all and must come
    // before any translucent drawing.
    p.fillRect(image.rect(), ciel);

    p.setPen(QPen(QColor(255, 255, 255, 14), 1));
    for (int x = 0; x < taille.width(); x += 40)
        p.drawLine(x, 0, x, taille.height());
    for (int y = 0; y < taille.height(); y += 40)
        p.drawLine(0, y, taille.width(), y);

    // Without a brush the gears are outlines only. Their low alpha keeps them faint against the
    // background.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x44, 0x88, 0xff, 60), 6));
    dessiner_engrenage(p, QPointF(taille.width() * 0.86, taille.height() * 0.78), 170, 14, 5);
    p.setPen(QPen(QColor(0x44, 0x88, 0xff, 45), 5));
    // At 1080 pixels high the centre is at y = 1004.4, so a radius of 110 runs past the bottom
    // edge and the wheel is cut off there.
    dessiner_engrenage(p, QPointF(taille.width() * 0.71, taille.height() * 0.93), 110, 10, 12);
    p.setPen(QPen(QColor(0x6a, 0xd4, 0x44, 35), 4));
    dessiner_engrenage(p, QPointF(taille.width() * 0.08, taille.height() * 0.2), 90, 9, 0);

    p.setOpacity(0.55);
    dessiner_moteur(p, QRectF(taille.width() * 0.60, taille.height() * 0.16, taille.width() * 0.22,
                              taille.height() * 0.22));
    // The glow below would otherwise be painted at 55 percent too.
    p.setOpacity(1);

    // The centre lies below the image, at y = 1188 for a height of 1080, so only the upper part of
    // the glow shows. Painted last, it also tints the gears and the motor.
    QRadialGradient lueur(QPointF(taille.width() * 0.5, taille.height() * 1.1), taille.width() * 0.6);
    lueur.setColorAt(0, QColor(0x44, 0x88, 0xff, 50));
    lueur.setColorAt(1, Qt::transparent);
    p.fillRect(image.rect(), lueur);
    return image;
}

// An empty family name is accepted: Qt then picks a fallback font and the logo is still drawn.
QImage logo(const QString& famille)
{
    QImage image(300, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0b, 0x10, 0x1c, 170));
    p.drawRoundedRect(QRectF(2, 2, 296, 96), 16, 16);

    // Emblem: a rotor inside a ring, a nod to what the console drives.
    const QPointF centre(50, 50);
    p.setPen(QPen(BLEU_CLAIR, 5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 34, 34);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int i = 0; i < 3; ++i) {
        // Save and restore keep the translation and rotation from piling up from one blade to the
        // next, giving 0, 120 and 240 degrees about the same centre.
        p.save();
        p.translate(centre);
        p.rotate(i * 120.0);
        QPainterPath pale;
        pale.moveTo(0, 0);
        pale.cubicTo(8, -10, 22, -18, 26, -4);
        pale.cubicTo(18, -2, 8, 2, 0, 0);
        p.drawPath(pale);
        p.restore();
    }
    // Drawn after the blades to cover the point where they meet.
    p.drawEllipse(centre, 6, 6);

    QFont police(famille);
    // Sizes are in pixels, so the text fits its rectangles whatever the screen resolution reported
    // by the platform.
    police.setPixelSize(40);
    police.setBold(true);
    p.setFont(police);
    p.setPen(Qt::white);
    p.drawText(QRectF(95, 8, 200, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quorvane"));
    QFont sous_titre(famille);
    sous_titre.setPixelSize(14);
    p.setFont(sous_titre);
    p.setPen(QColor(0x9f, 0xc0, 0xff));
    p.drawText(QRectF(97, 62, 200, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("MOTION CONTROL"));
    return image;
}

// Since y grows downwards, the upward chevron has its apex at the smaller y, 22 against 42. The 10
// pixel pen reaches 5 pixels past the points, well inside the 64 pixel square.
QImage caret(bool haut)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPolygonF chevron;
    if (haut)
        chevron << QPointF(12, 42) << QPointF(32, 22) << QPointF(52, 42);
    else
        chevron << QPointF(12, 22) << QPointF(32, 42) << QPointF(52, 22);
    p.drawPolyline(chevron);
    return image;
}

// A circular arrow turning clockwise or counterclockwise.
QImage fleche_rotative(bool horaire)
{
    const int cote = 200;
    QImage image(cote, cote, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x36, 0x53, 0x7e, 220));
    p.drawEllipse(QRectF(4, 4, cote - 8, cote - 8));

    if (!horaire) {
        // Together these map x to 200 - x. The scale alone would send the drawing to negative x,
        // outside the image. The disc is already painted, but being symmetric it needs no
        // mirroring.
        p.translate(cote, 0);
        p.scale(-1, 1); // mirror the clockwise drawing
    }
    const QRectF arc(45, 45, 110, 110);
    // A flat cap ends the stroke exactly at the base of the arrowhead.
    p.setPen(QPen(Qt::white, 16, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    // Qt angles run counterclockwise; a negative span draws clockwise from the start.
    p.drawArc(arc, 100 * 16, -290 * 16);
    // Start plus span gives -190 degrees, the end of the arc. The sine is subtracted below because
    // image y grows downwards, which puts the end near (45.8, 90.5), on the left side.
    const qreal fin = qDegreesToRadians(100.0 - 290.0);
    const QPointF bout(100 + 55 * qCos(fin), 100 - 55 * qSin(fin));
    // Tangent of a clockwise motion at that point.
    const QPointF tangente(qSin(fin), qCos(fin));
    const QPointF normale(qCos(fin), -qSin(fin));
    QPolygonF pointe;
    // The tip lies 26 pixels ahead along the motion, and the base is 44 pixels wide across the 16
    // pixel stroke.
    pointe << bout + tangente * 26 << bout + normale * 22 << bout - normale * 22;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(pointe);
    return image;
}

QByteArray en_png(const QImage& image)
{
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    // A buffer has no file name to infer a format from, so it has to be given.
    image.save(&tampon, "PNG");
    return octets;
}

// Bytes are split by shifts, low byte first, so the result does not depend on the host's byte
// order: 256 becomes 00 01.
void ecrire_le16(QByteArray& o, quint16 v)
{
    o.append(char(v & 0xff));
    o.append(char(v >> 8));
}

void ecrire_le32(QByteArray& o, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        o.append(char((v >> (8 * i)) & 0xff));
}

// Shared by the ICO and the per-size PNG files. Keep sizes at 256 or below, the largest an ICO
// directory entry can express.
const QList<int> TAILLES_ICONE{16, 24, 32, 48, 64, 128, 256};

QImage icone(int taille)
{
    QImage image(taille, taille, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Smooth filtering matters because the 200 pixel source is shrunk as far as 16 pixels and
    // enlarged to 256.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, taille, taille), fleche_rotative(true));
    return image;
}

// Qt writes single-image icons only: lay out a multi-size ICO with PNG entries by hand.
bool ecrire_icone(const QString& chemin)
{
    const QList<int>& tailles = TAILLES_ICONE;
    // Encoded first, because the directory that precedes the image data must state the length and
    // offset of each one.
    QList<QByteArray> images;
    for (int taille : tailles)
        images.append(en_png(icone(taille)));
    QByteArray ico;
    // The header is a reserved zero, type 1 for an icon, then the number of images.
    ecrire_le16(ico, 0);
    ecrire_le16(ico, 1);
    ecrire_le16(ico, quint16(tailles.size()));
    // Image data begins after the 6 byte header and one 16 byte entry per size: 6 + 16 * 7 = 118.
    // If the first PNG took 500 bytes, the second would start at 618.
    quint32 position = 6 + 16 * quint32(tailles.size());
    for (qsizetype i = 0; i < tailles.size(); ++i) {
        const int taille = tailles.at(i);
        // Width and height have one byte each, and the format uses 0 to mean 256.
        ico.append(char(taille >= 256 ? 0 : taille));
        ico.append(char(taille >= 256 ? 0 : taille));
        ico.append(char(0));
        ico.append(char(0));
        // One colour plane, then 32 bits per pixel.
        ecrire_le16(ico, 1);
        ecrire_le16(ico, 32);
        ecrire_le32(ico, quint32(images.at(i).size()));
        ecrire_le32(ico, position);
        position += quint32(images.at(i).size());
    }
    // Same order as the directory entries, with no padding, or the recorded offsets would be
    // wrong.
    for (const QByteArray& image : images)
        ico.append(image);
    QFile fichier(chemin);
    return fichier.open(QIODevice::WriteOnly) && fichier.write(ico) == ico.size();
}

} // namespace

int main(int argc, char* argv[])
{
    // Must be set before the application object, which chooses its platform plugin on
    // construction. Offscreen lets the build run without a display; a value set by the caller is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: dessiner_ressources <output directory> <logo font file>\n");
        return 2;
    }
    const QDir sortie(QString::fromLocal8Bit(argv[1]));
    // A negative id means the font could not be loaded. The family is then empty and drawing
    // continues.
    const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[2]));
    const QString famille = id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0) : QString();

    // mkpath also creates missing parents, including the output directory itself. Its result is
    // not tested, as a missing directory makes the save fail.
    sortie.mkpath(QStringLiteral("Images"));
    sortie.mkpath(QStringLiteral("Fleches"));
    // The chain stops at the first failure, so later pictures are then neither drawn nor written.
    const bool ok = enregistrer(fond(QSize(1920, 1080)), sortie.filePath(QStringLiteral("Images/fondmoteurs.png")))
                    && enregistrer(logo(famille), sortie.filePath(QStringLiteral("Images/LogoQuorvane.png")))
                    && enregistrer(caret(true), sortie.filePath(QStringLiteral("Fleches/caret-vers-le-haut.png")))
                    && enregistrer(caret(false), sortie.filePath(QStringLiteral("Fleches/caret-vers-le-bas.png")))
                    && enregistrer(fleche_rotative(true),
                                   sortie.filePath(QStringLiteral("Fleches/fleche-rotative-senshoraire.png")))
                    && enregistrer(fleche_rotative(false),
                                   sortie.filePath(QStringLiteral("Fleches/fleche-rotative-sens_anti_horaire.png")))
                    && ecrire_icone(sortie.filePath(QStringLiteral("app_icon_pxr30.ico")));
    // The same icon for the desktop's icon theme, one PNG per size.
    bool icones_ok = true;
    for (int taille : TAILLES_ICONE) {
        // One argument fills both places: 16 gives icones/16x16.
        const QString dossier = QStringLiteral("icones/%1x%1").arg(taille);
        sortie.mkpath(dossier);
        // Testing the flag first skips drawing and saving once one size has failed.
        icones_ok = icones_ok && enregistrer(icone(taille), sortie.filePath(dossier + QStringLiteral("/pxr30-hmi.png")));
    }
    // Exit code 1 means a file could not be written, as distinct from 2 for missing arguments.
    return ok && icones_ok ? 0 : 1;
}
