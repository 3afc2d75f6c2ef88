/*
 * TBitmap keeps a picture as a QImage together with a pixel-format tag, transparency settings and,
 * after loading, the file bytes it came from. Drawing on it goes through a TCanvas made on first
 * use and bound to image_. Every canvas change clears the kept bytes, so SaveToBytes then encodes
 * the image anew at 24 or 32 bits instead of returning them. Image() and each method that replaces
 * image_ first end the canvas's own painter, so the image is never read or swapped while painted.
 * Streams and byte arrays decode through bmp, and the stream path reads only the bytes the headers
 * account for.
 */
#include "Bitmap.h"
#include "BmpCodec.h"
#include <QtEndian>
#include <algorithm>

namespace gfx {

namespace {

// Maps the decoder's bit depth to a format tag; any depth not listed, such as 2 or 48, gives
// pfCustom.
TPixelFormat formatOfBits(int bits)
{
    switch (bits) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16: return pf16bit;
    case 24: return pf24bit;
    case 32: return pf32bit;
    default: return pfCustom;
    }
}

// Bitmaps are screen surfaces whatever resolution a file records: 96 dpi, so fonts set in points on
// their canvas come out at screen size.
QImage screenImage(QImage image)
{
    if (!image.isNull()) {
        // 96 dots per inch divided by 0.0254 metres per inch is about 3779.5, rounded to 3780.
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
    }
    return image;
}

} // namespace

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height)
{
    SetSize(width, height);
}

TBitmap::TBitmap(const QImage& image)
{
    SetImage(image);
}

// Reading through other.Image() ends other's canvas painter first; the copy starts without a
// canvas of its own.
TBitmap::TBitmap(const TBitmap& other)
    : TGraphic(other), image_(other.Image()), pixelFormat_(other.pixelFormat_),
      transparentMode_(other.transparentMode_), transparentColor_(other.transparentColor_), original_(other.original_)
{
}

TBitmap& TBitmap::operator=(const TBitmap& other)
{
    if (this == &other)
        return *this;
    // The canvas stays bound to the address of image_, so after its painter ends here it draws on
    // the newly assigned picture.
    if (canvas_)
        canvas_->Release();
    image_ = other.Image();
    pixelFormat_ = other.pixelFormat_;
    transparentMode_ = other.transparentMode_;
    transparentColor_ = other.transparentColor_;
    transparent_ = other.transparent_;
    original_ = other.original_;
    // Changed rather than modified, so the original_ bytes just copied are kept for saving.
    Changed();
    return *this;
}

TBitmap::~TBitmap()
{
    delete canvas_;
}

TCanvas& TBitmap::Canvas()
{
    if (!canvas_) {
        canvas_ = new TCanvas(&image_);
        // Every drawing call through the canvas clears the kept file bytes.
        canvas_->OnChange = [this] { modified(); };
    }
    return *canvas_;
}

void TBitmap::modified()
{
    // Drawn-on pixels no longer match the loaded file, so saving must encode the image again.
    original_.clear();
    Changed();
}

void TBitmap::SetSize(int width, int height)
{
    // Negative sizes count as 0, and a 0 in either dimension leaves a null image.
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == Width() && height == Height())
        return;
    if (canvas_)
        canvas_->Release();
    if (width == 0 || height == 0) {
        image_ = QImage();
    } else {
        // The new area is white with the old picture at the top-left, so growing keeps it and
        // shrinking crops it: 10x10 to 20x5 keeps the top 5 rows, with columns 10 to 19 white.
        QImage resized(width, height, QImage::Format_RGB32);
        resized.fill(Qt::white);
        if (!image_.isNull()) {
            QPainter p(&resized);
            p.drawImage(0, 0, image_);
        }
        image_ = resized;
    }
    modified();
}

void TBitmap::SetPixelFormat(TPixelFormat format)
{
    if (format == pixelFormat_)
        return;
    pixelFormat_ = format;
    // A new format clears the kept bytes too, so saving encodes at the depth the format selects.
    modified();
}

TColor TBitmap::TransparentColor() const
{
    if (transparentMode_ == tmFixed)
        return transparentColor_;
    const QImage& img = Image();
    if (img.isNull())
        return clDefault;
    // In automatic mode the key is the bottom-left pixel (x 0, last row).
    return FromQColor(QColor::fromRgb(img.pixel(0, img.height() - 1)));
}

void TBitmap::SetTransparentColor(TColor color)
{
    transparentColor_ = color;
    // clDefault switches back to automatic; any other colour fixes the key.
    transparentMode_ = color == clDefault ? tmAuto : tmFixed;
    Changed();
}

const QImage& TBitmap::Image() const
{
    if (canvas_)
        canvas_->Release();
    return image_;
}

void TBitmap::SetImage(const QImage& image)
{
    if (canvas_)
        canvas_->Release();
    // RGB32, the same format SetSize creates.
    image_ = image.isNull() ? QImage() : screenImage(image.convertToFormat(QImage::Format_RGB32));
    modified();
}

void TBitmap::Draw(TCanvas& canvas, const TRect& r) const
{
    const QImage& img = Image();
    if (img.isNull())
        return;
    if (!transparent_) {
        canvas.DrawImage(r, img);
        return;
    }
    // Only the RGB bits are compared, so a pixel 0xFFFFFFFF matches a white key 0xFFFFFF and
    // becomes 0, fully transparent.
    const QRgb key = ToQColor(TransparentColor()).rgb() & 0xFFFFFF;
    QImage masked = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < masked.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key)
                line[x] = 0;
    }
    canvas.DrawImage(r, masked);
}

QImage TBitmap::ToImage() const
{
    return Image();
}

void TBitmap::Assign(const TGraphic& source)
{
    // A bitmap source copies everything, kept file bytes included; other graphics pass only their
    // image, and the format tag stays as it was.
    if (auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
        *this = *bitmap;
        return;
    }
    SetImage(source.ToImage());
}

std::unique_ptr<TGraphic> TBitmap::Clone() const
{
    return std::make_unique<TBitmap>(*this);
}

void TBitmap::LoadFromBytes(const QByteArray& bytes)
{
    int bits = 0;
    QString error;
    const QImage image = bmp::decode(bytes, &bits, &error);
    if (image.isNull())
        throw EInvalidGraphic(error);
    if (canvas_)
        canvas_->Release();
    image_ = screenImage(image);
    pixelFormat_ = formatOfBits(bits);
    // The picture's bytes run as far as its headers say; the file size field counts only when it
    // says more and the bytes are there. The kept copy states its own length, so that a stream
    // reader takes exactly these bytes back.
    const qint64 extent = bmp::storedExtent(bytes.left(bmp::HeadSize));
    const qint64 stored = bmp::storedSize(bytes);
    qint64 keep = extent > 0 ? extent : bytes.size();
    if (stored > keep && stored <= bytes.size())
        keep = stored;
    original_ = bytes.left(std::min<qint64>(keep, bytes.size()));
    // Bytes 2 to 5 are the file-size field, little-endian; it is rewritten to the kept length,
    // e.g. 1200 trimmed to 1000 becomes 1000.
    if (bmp::storedSize(original_) != original_.size())
        qToLittleEndian<quint32>(quint32(original_.size()), original_.data() + 2);
    Changed();
}

QByteArray TBitmap::SaveToBytes() const
{
    // A loaded bitmap that was not drawn on saves its file bytes unchanged.
    if (!original_.isEmpty())
        return original_;
    if (Empty())
        return QByteArray();
    return bmp::encode(Image(), pixelFormat_ == pf32bit ? 32 : 24);
}

void TBitmap::LoadFromStream(QIODevice& stream)
{
    // As many bytes as the headers give; a larger file size field is taken as far as the stream goes. What the
    // headers claim is never trusted over what the stream holds: nothing is allocated by a claim alone.
    const QByteArray head = stream.peek(bmp::HeadSize);
    const qint64 extent = bmp::storedExtent(head);
    const qint64 stored = bmp::storedSize(head);
    // Headers without a readable extent need at least a file-size field of 14.
    if (extent < 0 && stored < 14)
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    const qint64 needed = extent > 0 ? extent : stored;
    // Headers giving 1000 and a size field of 1200 make needed 1000 and wanted 1200.
    const qint64 wanted = std::max(needed, stored);
    QByteArray bytes;
    if (!stream.isSequential()) {
        // On a device of known length, a shortfall throws before anything is read, and the read
        // stops at what is there.
        if (stream.bytesAvailable() < needed)
            throw EInvalidGraphic(QStringLiteral("Bitmap data is truncated"));
        bytes = stream.read(std::min(wanted, stream.bytesAvailable()));
    } else {
        // A stream of unknown length is read in pieces, as far as it goes.
        constexpr qint64 kPiece = 1 << 20;
        // The buffer grows only with bytes that arrived, one MiB at most a piece, until an empty
        // read.
        while (bytes.size() < wanted) {
            const QByteArray piece = stream.read(std::min(kPiece, wanted - bytes.size()));
            if (piece.isEmpty())
                break;
            bytes += piece;
        }
    }
    if (bytes.size() < needed)
        throw EInvalidGraphic(QStringLiteral("Bitmap data is truncated"));
    LoadFromBytes(bytes);
}

} // namespace gfx
